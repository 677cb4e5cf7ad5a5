#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

class QLabel;
class QPushButton;
class TrmGauge;

// The main window: a gauge, a Start button and a line beside it. A click on Start asks
// for a bitmap, cleans it of one-pixel errors, saves bitmap_new.bmp beside it and tells
// how many pixels were repainted. During a run the gauge shows the progress and the
// window's background takes the colour of the pixel being tested. The line says what
// Start does until a run has written a file, and then the file's whole path (shortened
// to fit, whole in its tool tip).
class TTupfexForm : public QWidget {
  Q_OBJECT

 public:
  explicit TTupfexForm(QWidget* parent = nullptr);

  TrmGauge* Gauge;
  QPushButton* btnStart;
  QLabel* lblFile;

  // "N Ein-Pixel-Fehler bereinigt." in the system's language.
  static QString CountText(std::int64_t repainted);

  // What Start does, in the system's language: the line before the first run.
  static QString StartText();

  // The background colour; button face until a run changes it.
  QColor Color() const { return colour_; }
  void SetColor(const QColor& colour);

 public slots:
  void btnStartClick();

 protected:
  // The file chosen in the open-file dialog, or an empty string when it was cancelled.
  virtual QString ExecOpenDialog();
  virtual void ShowMessage(const QString& text);
  virtual void ShowError(const QString& text);

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FitOuterSize();
  // The line beside Start: `text`, shortened at the left to fit, whole in the tool tip.
  void SetFileLine(const QString& text);

  QColor colour_;
  bool outer_size_fitted_ = false;
};
