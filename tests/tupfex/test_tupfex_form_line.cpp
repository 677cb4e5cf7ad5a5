// The window's line beside Start: what Start does, then the whole path of the file a run
// wrote. Headless, with the open-file dialog and the message boxes answered by the form's
// seams.
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QtTest>
#include <filesystem>

#include "rm_gauge.h"
#include "tupfex_form.h"
#include "tupfex_test_support.h"

namespace fs = std::filesystem;
using tupfex_test::Bmp24;
using tupfex_test::Picture;
using tupfex_test::TempFolder;
using tupfex_test::WriteBytes;

namespace {

class AnsweredForm : public TTupfexForm {
 public:
  QString answer;
  QStringList messages;
  QStringList errors;

 protected:
  QString ExecOpenDialog() override { return answer; }
  void ShowMessage(const QString& text) override { messages << text; }
  void ShowError(const QString& text) override { errors << text; }
};

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// The line shows all of its text, or its end after an ellipsis, within its width.
void ExpectFits(const QLabel& line) {
  const QString text = line.text();
  QVERIFY2(QFontMetrics(line.font()).horizontalAdvance(text) <= line.width(), qPrintable(text));
  const QString whole = line.toolTip();
  QVERIFY2(text == whole || (text.startsWith(QChar(0x2026)) && whole.endsWith(text.mid(1))),
           qPrintable(text + " / " + whole));
}

}  // namespace

class TupfexFormLineTest : public QObject {
  Q_OBJECT

 private slots:
  void SaysWhatStartDoesThenWhereTheFileWent();
};

void TupfexFormLineTest::SaysWhatStartDoesThenWhereTheFileWent() {
  AnsweredForm form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QLabel* line = form.findChild<QLabel*>(QStringLiteral("lblFile"));
  QVERIFY(line != nullptr);
  QCOMPARE(line, form.lblFile);
  // Beside Start, inside the window, clear of the gauge and the button.
  QVERIFY(form.rect().contains(line->geometry()));
  QVERIFY(!line->geometry().intersects(form.Gauge->geometry()));
  QVERIFY(!line->geometry().intersects(form.btnStart->geometry()));
  QCOMPARE(line->toolTip(), QStringLiteral("Start: Bitmap bereinigen"));
  QCOMPARE(line->text(), line->toolTip());
  ExpectFits(*line);
  QVERIFY(!form.btnStart->toolTip().isEmpty());
  QVERIFY(form.btnStart->hasFocus());

  // A folder deep enough that its path cannot fit: the line keeps the path's end.
  TempFolder maps;
  const fs::path folder = maps / "a rather long folder name/of painted maps/bmp";
  fs::create_directories(folder / "sub");
  WriteBytes(folder / "karte.bmp", Bmp24(Picture({"AAAA", "ABAA", "AAAA"})));
  form.answer = Q(folder / "sub/../karte.bmp");
  form.btnStart->click();
  QCOMPARE(form.errors, QStringList());
  QCOMPARE(form.messages, QStringList{QStringLiteral("1 Ein-Pixel-Fehler bereinigt.")});
  QCOMPARE(line->toolTip(), Q(folder / "bitmap_new.bmp"));
  QVERIFY(line->text().endsWith(QStringLiteral("/bmp/bitmap_new.bmp")));
  ExpectFits(*line);

  // A cancelled dialog or a file that is no bitmap writes nothing: the line stays.
  const QString shown = line->text();
  form.answer.clear();
  form.btnStart->click();
  WriteBytes(folder / "notes.bmp", {'n', 'o'});
  form.answer = Q(folder / "notes.bmp");
  form.btnStart->click();
  QCOMPARE(form.errors.size(), 1);
  QCOMPARE(line->text(), shown);
  QCOMPARE(line->toolTip(), Q(folder / "bitmap_new.bmp"));
}

QTEST_MAIN(TupfexFormLineTest)
#include "test_tupfex_form_line.moc"
