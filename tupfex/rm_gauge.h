#pragma once

#include <QColor>
#include <QWidget>

// A progress gauge: a horizontal bar without a border, filled from the left up to
// Percent. The fill runs from FillColor at the top through MedianColor (when
// UseMedianColor is set) to GradientColor at the bottom, or is plain FillColor when
// GradientFill is off.
class TrmGauge : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int Percent READ Percent WRITE SetPercent)

 public:
  explicit TrmGauge(QWidget* parent = nullptr);

  int Percent() const { return percent_; }
  // Ignores values below 0 or above 100 and the value already shown; otherwise stores
  // the value and repaints the bar.
  void SetPercent(int value);

  void SetGradientFill(bool on);
  void SetFillColor(const QColor& colour);
  void SetGradientColor(const QColor& colour);
  void SetMedianColor(const QColor& colour);
  void SetUseMedianColor(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percent_ = 0;
  bool gradient_fill_ = false;
  bool use_median_colour_ = false;
  QColor fill_colour_;
  QColor gradient_colour_;
  QColor median_colour_;
};
