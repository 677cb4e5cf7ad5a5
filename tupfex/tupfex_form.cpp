#include "tupfex_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <exception>
#include <filesystem>

#include "bmp_file.h"
#include "clean_job.h"
#include "rm_gauge.h"

namespace {

constexpr QPoint kPosition(194, 107);
constexpr QSize kOuterSize(259, 83);

// A green field with a lake and a single stray dot: what the program takes away.
QIcon MakeIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(QColor(0x3C, 0x9A, 0x3C));
  QPainter painter(&pixmap);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2A, 0x5C, 0xC8));
  painter.drawEllipse(QRect(4, 14, 16, 14));
  painter.fillRect(QRect(23, 6, 4, 4), QColor(0xE0, 0x30, 0x30));
  painter.end();
  return QIcon(pixmap);
}

// The texts follow the system's language: German where it is German, English
// otherwise. The translations are built into the program (qt_add_translations).
// Qt's own texts (the buttons of the dialogs) come from Qt's translations.
void InstallTranslation() {
  const struct {
    QString name;
    QString folder;
  } catalogues[] = {{QStringLiteral("tupfex"), QStringLiteral(":/i18n")},
                    {QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}};
  for (const auto& catalogue : catalogues) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), catalogue.name, QStringLiteral("_"), catalogue.folder))
      QCoreApplication::installTranslator(translator);
  }
}
Q_COREAPP_STARTUP_FUNCTION(InstallTranslation)

}  // namespace

QString TTupfexForm::CountText(std::int64_t repainted) {
  return tr("One-pixel errors repainted: %1.").arg(repainted);
}

QString TTupfexForm::StartText() { return tr("Start: clean a bitmap"); }

TTupfexForm::TTupfexForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TupfexForm"));
  setWindowTitle(QStringLiteral("Tupfex"));
  setWindowIcon(MakeIcon());
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  setFont(font);
  colour_ = palette().color(QPalette::Button);
  move(kPosition);
  resize(kOuterSize);

  btnStart = new QPushButton(QStringLiteral("Start"), this);
  btnStart->setObjectName(QStringLiteral("btnStart"));
  btnStart->setGeometry(8, 32, 75, 17);
  connect(btnStart, &QPushButton::clicked, this, &TTupfexForm::btnStartClick);

  Gauge = new TrmGauge(this);
  Gauge->setObjectName(QStringLiteral("Gauge"));
  Gauge->setGeometry(8, 8, 233, 18);
  Gauge->SetGradientFill(true);
  Gauge->SetFillColor(palette().color(QPalette::Highlight));
  Gauge->SetGradientColor(palette().color(QPalette::Highlight));
  Gauge->SetMedianColor(QColor(QStringLiteral("skyblue")));
  Gauge->SetUseMedianColor(true);

  // Right of Start, as high as it, to the gauge's right end.
  lblFile = new QLabel(this);
  lblFile->setObjectName(QStringLiteral("lblFile"));
  lblFile->setGeometry(90, 32, 151, 17);
  lblFile->setTextFormat(Qt::PlainText);
  btnStart->setToolTip(
      tr("Asks for a bitmap, repaints its one-pixel errors and saves the "
         "result as bitmap_new.bmp in the bitmap's folder."));
  SetFileLine(StartText());

  btnStart->setFocus();
}

void TTupfexForm::SetColor(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void TTupfexForm::btnStartClick() {
  const QString chosen = ExecOpenDialog();
  if (chosen.isEmpty()) return;

  tupfex::CleanResult result;
  try {
    const std::filesystem::path input(QFile::encodeName(chosen).toStdString());
    result = tupfex::CleanBitmapFile(input, [this](int percent, std::uint32_t colour) {
      Gauge->SetPercent(percent);
      SetColor(QColor::fromRgb(colour));
      QCoreApplication::processEvents();
    });
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
    return;
  }
  SetFileLine(QDir::toNativeSeparators(
      QFile::decodeName(QByteArray::fromStdString(tupfex::WholePath(result.output).string()))));
  ShowMessage(CountText(result.repainted));
}

void TTupfexForm::SetFileLine(const QString& text) {
  lblFile->setToolTip(text);
  lblFile->setText(QFontMetrics(lblFile->font()).elidedText(text, Qt::ElideLeft, lblFile->width()));
}

QString TTupfexForm::ExecOpenDialog() {
  QFileDialog dialog(this, tr("Choose a bitmap"), QString(), QStringLiteral("*.bmp"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

void TTupfexForm::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
  box.exec();
}

void TTupfexForm::ShowError(const QString& text) {
  QMessageBox::critical(this, windowTitle(), text);
}

void TTupfexForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colour_);
}

// The window manager adds its frame only once the window is on screen, and then
// usually moves the window.
void TTupfexForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!outer_size_fitted_) QTimer::singleShot(0, this, &TTupfexForm::FitOuterSize);
}

void TTupfexForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!outer_size_fitted_ && isVisible()) FitOuterSize();
}

// 259 x 83 is the size of the whole window, frame and title bar included.
void TTupfexForm::FitOuterSize() {
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.isNull()) return;  // no frame (yet): the window is its outer size already
  outer_size_fitted_ = true;
  resize(kOuterSize - frame);
  move(kPosition);
}
