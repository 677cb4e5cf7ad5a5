// The window, run headless: the open-file dialog and the message boxes are answered
// through the form's own seams, or found and answered while they are up.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/pixel_cleaner.h"
#include "rm_gauge.h"
#include "tupfex_form.h"
#include "tupfex_test_support.h"

namespace fs = std::filesystem;
using tupfex_test::Bmp24;
using tupfex_test::Colour;
using tupfex_test::Listing;
using tupfex_test::Picture;
using tupfex_test::ReadBytes;
using tupfex_test::TempFolder;
using tupfex_test::WriteBytes;

namespace {

// The form with the dialog answered in advance and the message boxes written down.
class AnsweredForm : public TTupfexForm {
 public:
  // The path handed back as the user's choice; a null string stands for a cancelled dialog.
  QString answer;
  int dialogs = 0;
  QStringList messages;
  QStringList errors;

 protected:
  // Returns at once instead of running a modal loop, so a click on the button comes back without
  // anybody to answer it.
  QString ExecOpenDialog() override {
    ++dialogs;
    return answer;
  }
  void ShowMessage(const QString& text) override { messages << text; }
  void ShowError(const QString& text) override { errors << text; }
};

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// How long a case waits for a dialog to close before it fails.
constexpr qint64 kPatience = 5000;

// Rejects every dialog still up, innermost first, so a case that waited in vain ends.
void CloseDialogs() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible())
      dialog->reject();
}

class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false passes the event on, so the watched widget still paints itself.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class TupfexFormTest : public QObject {
  Q_OBJECT

 private slots:
  void LooksLikeTheDesignedForm();
  void GaugeTakesOnlyNewPercentagesFromZeroToHundred();
  void StartCleansTheChosenBitmap();
  void CancelDoesNothing();
  void BadFilesShowWhatWentWrongAndWriteNothing_data();
  void BadFilesShowWhatWentWrongAndWriteNothing();
  void RealDialogAndMessageBox();
  void cleanup();
};

void TupfexFormTest::LooksLikeTheDesignedForm() {
  TTupfexForm form;
  form.show();
  // Focus and frame are settled by the window system, so the window must be up before they are
  // read.
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  QCOMPARE(form.objectName(), QStringLiteral("TupfexForm"));
  QCOMPARE(form.windowTitle(), QStringLiteral("Tupfex"));
  // This rectangle includes the window frame, while those of the gauge and the button count from
  // the form's inner corner.
  QCOMPARE(form.frameGeometry(), QRect(194, 107, 259, 83));
  QCOMPARE(form.Color(), form.palette().color(QPalette::Button));

  auto* gauge = form.findChild<TrmGauge*>(QStringLiteral("Gauge"));
  QVERIFY(gauge != nullptr);
  // The public member and the child found by name must be one and the same object.
  QCOMPARE(gauge, form.Gauge);
  QCOMPARE(gauge->geometry(), QRect(8, 8, 233, 18));
  QCOMPARE(gauge->Percent(), 0);

  auto* button = form.findChild<QPushButton*>(QStringLiteral("btnStart"));
  QVERIFY(button != nullptr);
  QCOMPARE(button, form.btnStart);
  QCOMPARE(button->geometry(), QRect(8, 32, 75, 17));
  QCOMPARE(button->text(), QStringLiteral("Start"));
  QVERIFY(button->hasFocus());
}

void TupfexFormTest::GaugeTakesOnlyNewPercentagesFromZeroToHundred() {
  TrmGauge gauge;
  gauge.resize(233, 18);
  gauge.show();
  QVERIFY(QTest::qWaitForWindowExposed(&gauge));
  PaintCounter counter;
  gauge.installEventFilter(&counter);

  // The first round of events clears paints still waiting, so that only those caused by SetPercent
  // are counted; the second delivers them, as repaint requests are queued.
  const auto paints_after = [&](int percent) {
    QCoreApplication::processEvents();
    counter.paints = 0;
    gauge.SetPercent(percent);
    QCoreApplication::processEvents();
    return counter.paints;
  };
  QVERIFY(paints_after(40) > 0);
  QCOMPARE(gauge.Percent(), 40);
  QCOMPARE(paints_after(40), 0);
  // Values outside 0 to 100 are ignored, not clamped: the gauge stays at 40 and does not repaint.
  QCOMPARE(paints_after(-1), 0);
  QCOMPARE(paints_after(101), 0);
  QCOMPARE(gauge.Percent(), 40);
  QVERIFY(paints_after(100) > 0);
  QVERIFY(paints_after(0) > 0);
  QCOMPARE(gauge.Percent(), 0);
}

void TupfexFormTest::StartCleansTheChosenBitmap() {
  // The bitmap lies in a folder other than the working folder; the last pixel tested,
  // (3, 3), is a stray dot of C.
  TempFolder maps;
  const fs::path before_here = fs::current_path() / "bitmap_new.bmp";
  // A file of this name may already lie in the working folder, so the test asks only that its
  // presence does not change.
  const bool was_here = fs::exists(before_here);
  WriteBytes(maps / "karte.bmp", Bmp24(Picture({"AAAAA", "AEAAA", "AAAAA", "AAACA", "AAAAA"})));

  AnsweredForm form;
  form.show();
  form.answer = Q(maps / "karte.bmp");
  QTest::mouseClick(form.btnStart, Qt::LeftButton);

  QCOMPARE(form.dialogs, 1);
  QCOMPARE(form.errors, QStringList());
  QCOMPARE(form.messages, QStringList{QStringLiteral("2 Ein-Pixel-Fehler bereinigt.")});
  // 3 * 5 + 3 = 18 of 25 pixels lie before the last one tested, so the gauge rests at 72.
  QCOMPARE(form.Gauge->Percent(), common::progress_percent(3, 3, 5, 5));
  // The form keeps the colour from the closing report, which is C although that pixel has been
  // repainted A by then.
  QCOMPARE(form.Color(), QColor::fromRgb(Colour('C')));
  QCOMPARE(fs::exists(before_here), was_here);

  const fs::path output = maps / "bitmap_new.bmp";
  const std::vector<std::uint8_t> written = ReadBytes(output);
  QCOMPARE(written, Bmp24(Picture({"AAAAA", "AAAAA", "AAAAA", "AAAAA", "AAAAA"})));
  QCOMPARE(int(written.at(28)), 24);  // bits per pixel
  // Qt reads it as the same picture.
  const QImage image(Q(output));
  QCOMPARE(image.size(), QSize(5, 5));
  // The mask drops the alpha byte, which Qt sets to opaque for a 24-bit picture.
  QCOMPARE(image.pixel(3, 3) & 0xFFFFFF, Colour('A'));

  // A second run starts where the first left the gauge and the colour.
  form.answer = Q(maps / "bitmap_new.bmp");
  form.btnStart->click();
  QCOMPARE(form.messages.last(), QStringLiteral("0 Ein-Pixel-Fehler bereinigt."));
  QCOMPARE(form.Color(), QColor::fromRgb(Colour('A')));
}

void TupfexFormTest::CancelDoesNothing() {
  TempFolder maps;
  AnsweredForm form;
  form.show();
  // Gauge and colour get values a fresh form would not show, so that a reset on cancelling would
  // be noticed.
  form.Gauge->SetPercent(30);
  form.SetColor(QColor(Qt::red));
  form.answer = QString();
  form.btnStart->click();

  QCOMPARE(form.dialogs, 1);
  QCOMPARE(form.messages, QStringList());
  QCOMPARE(form.errors, QStringList());
  QCOMPARE(form.Color(), QColor(Qt::red));
  QCOMPARE(form.Gauge->Percent(), 30);
  QVERIFY(Listing(maps.Path()).empty());
}

void TupfexFormTest::BadFilesShowWhatWentWrongAndWriteNothing_data() {
  // The column names must match the variable names given to QFETCH.
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("reason");
  QTest::newRow("not a bitmap") << "notes.bmp"
                                << "it is not a BMP file";
  // The system's own words, in the language the test runs in.
  QTest::newRow("missing") << "gone.bmp" << QString::fromLocal8Bit(std::strerror(ENOENT));
  QTest::newRow("cut short") << "cut.bmp"
                             << "the file is truncated";
  QTest::newRow("output blocked by a folder")
      << "karte.bmp" << QString::fromLocal8Bit(std::strerror(EISDIR));
}

void TupfexFormTest::BadFilesShowWhatWentWrongAndWriteNothing() {
  QFETCH(QString, file);
  QFETCH(QString, reason);
  TempFolder maps;
  const std::vector<std::uint8_t> good = Bmp24(Picture({"AAAA", "ABAA", "AAAA", "AAAA"}));
  WriteBytes(maps / "notes.bmp", {'n', 'o', 't', 'e', 's'});
  // Each row of the 4-pixel picture takes 12 bytes, so dropping five leaves the header whole and
  // the last stored row incomplete.
  WriteBytes(maps / "cut.bmp", std::vector<std::uint8_t>(good.begin(), good.end() - 5));
  WriteBytes(maps / "karte.bmp", good);
  // The folder takes the output's name in each row of the table, but only the good bitmap gets as
  // far as writing. Its content keeps it from being replaced like an empty folder.
  fs::create_directories(maps / "bitmap_new.bmp" / "keep");
  const std::vector<std::string> listing = Listing(maps.Path());

  AnsweredForm form;
  form.show();
  form.answer = Q(maps / file.toStdString());
  form.btnStart->click();

  QCOMPARE(form.messages, QStringList());
  QCOMPARE(form.errors.size(), 1);
  // For karte.bmp the trouble lies with the output, so the message need not name the input.
  QVERIFY2(form.errors[0].contains(Q(maps / file.toStdString())) || file == "karte.bmp",
           qPrintable(form.errors[0]));
  QVERIFY2(form.errors[0].contains(reason), qPrintable(form.errors[0]));
  // The same listing as before the click means no partial or temporary file was left behind.
  QCOMPARE(Listing(maps.Path()), listing);
  QVERIFY(fs::exists(maps / "bitmap_new.bmp" / "keep"));
}

// The form as the user meets it: its own dialog and message box, found among the
// top-level windows and answered while they are up. The file name is typed into the
// dialog's name field: selectFile leaves that field alone while it has the focus, which
// it has once an earlier case made the application active.
void TupfexFormTest::RealDialogAndMessageBox() {
  TempFolder maps;
  WriteBytes(maps / "karte.bmp", Bmp24(Picture({"AAA", "ABA", "AAA"})));

  TTupfexForm form;
  form.show();
  QString title;
  QStringList filters;
  QString message;
  bool gave_up = false;
  QElapsedTimer waited;
  waited.start();
  QTimer answerer;
  connect(&answerer, &QTimer::timeout, [&] {
    if (waited.elapsed() > kPatience) {
      gave_up = true;
      CloseDialogs();
      return;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr) name->setText(Q(maps / "karte.bmp"));
        static_cast<QDialog*>(dialog)->accept();
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(window)) {
        message = box->text();
        box->accept();
        return;
      }
    }
  });
  answerer.start(10);
  QTest::mouseClick(form.btnStart, Qt::LeftButton);
  answerer.stop();

  QVERIFY2(!gave_up, "a dialog stayed open and was closed by the test");
  QCOMPARE(title, QStringLiteral("Wähle Bitmap"));
  QCOMPARE(filters, QStringList{QStringLiteral("*.bmp")});
  QCOMPARE(message, QStringLiteral("1 Ein-Pixel-Fehler bereinigt."));
  QVERIFY(fs::exists(maps / "bitmap_new.bmp"));
}

// Whatever a case left open is closed before the next one starts.
void TupfexFormTest::cleanup() { CloseDialogs(); }

// The dialogs are Qt's own in every platform theme: a native one could not be
// answered from here.
int main(int argc, char** argv) {
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  TupfexFormTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_tupfex_form.moc"
