#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

class QPushButton;
class TrmGauge;

// The main window: a gauge and a Start button. A click on Start asks for a bitmap,
// cleans it of one-pixel errors, saves bitmap_new.bmp beside it and tells how many
// pixels were repainted. During a run the gauge shows the progress and the window's
// background takes the colour of the pixel being tested.
class TTupfexForm : public QWidget {
  Q_OBJECT

 public:
  explicit TTupfexForm(QWidget* parent = nullptr);

  TrmGauge* Gauge;
  QPushButton* btnStart;

  // "N Ein-Pixel-Fehler bereinigt." in the system's language.
  static QString CountText(std::int64_t repainted);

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

  QColor colour_;
  bool outer_size_fitted_ = false;
};
