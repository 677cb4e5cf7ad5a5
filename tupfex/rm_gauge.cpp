#include "rm_gauge.h"

#include <QLinearGradient>
#include <QPainter>

TrmGauge::TrmGauge(QWidget* parent) : QWidget(parent) {
  fill_color_ = palette().color(QPalette::Highlight);
  gradient_color_ = fill_color_;
  median_color_ = fill_color_;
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
  fill_color_ = colour;
  update();
}

void TrmGauge::SetGradientColor(const QColor& colour) {
  gradient_color_ = colour;
  update();
}

void TrmGauge::SetMedianColor(const QColor& colour) {
  median_color_ = colour;
  update();
}

void TrmGauge::SetUseMedianColor(bool on) {
  use_median_color_ = on;
  update();
}

void TrmGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));

  const int filled = (width() * percent_ + 50) / 100;
  if (filled <= 0) return;
  const QRect bar(0, 0, filled, height());
  if (!gradient_fill_) {
    painter.fillRect(bar, fill_color_);
    return;
  }
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0.0, fill_color_);
  if (use_median_color_) gradient.setColorAt(0.5, median_color_);
  gradient.setColorAt(1.0, gradient_color_);
  painter.fillRect(bar, gradient);
}
