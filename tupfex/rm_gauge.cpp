/*
 * Paints a progress bar from a percentage and up to three colours. The setters only store a value
 * and ask for an update; paintEvent later draws everything from the stored state.
 */
#include "rm_gauge.h"

#include <QLinearGradient>
#include <QPainter>

// All three colours start equal, so a gradient looks plain until a colour is set.
TrmGauge::TrmGauge(QWidget* parent) : QWidget(parent) {
  fill_colour_ = palette().color(QPalette::Highlight);
  gradient_colour_ = fill_colour_;
  median_colour_ = fill_colour_;
}

void TrmGauge::SetPercent(int value) {
  if (value < 0 || value > 100 || value == percent_) return;
  percent_ = value;
  update();
}

void TrmGauge::SetGradientFill(bool on) {
  gradient_fill_ = on;
  update();
}

void TrmGauge::SetFillColor(const QColor& colour) {
  fill_colour_ = colour;
  update();
}

void TrmGauge::SetGradientColor(const QColor& colour) {
  gradient_colour_ = colour;
  update();
}

void TrmGauge::SetMedianColor(const QColor& colour) {
  median_colour_ = colour;
  update();
}

void TrmGauge::SetUseMedianColor(bool on) {
  use_median_colour_ = on;
  update();
}

void TrmGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));

  // Rounds to the nearest pixel: at width 233, 50 percent gives 11700 / 100 = 117.
  const int filled = (width() * percent_ + 50) / 100;
  if (filled <= 0) return;
  const QRect bar(0, 0, filled, height());
  if (!gradient_fill_) {
    painter.fillRect(bar, fill_colour_);
    return;
  }
  // The gradient spans the height, so the percentage doesn't alter its colours.
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0.0, fill_colour_);
  if (use_median_colour_) gradient.setColorAt(0.5, median_colour_);
  gradient.setColorAt(1.0, gradient_colour_);
  painter.fillRect(bar, gradient);
}
