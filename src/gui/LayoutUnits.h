#pragma once
// Layout units (1/1440 inch) to pixels and back, with the widget's logical DPI, so that sizes
// follow the screen's text scaling.
#include <QWidget>

#include <cmath>

namespace qor::gui {

inline constexpr double kUnitsPerInch = 1440.0;

inline int ToPixels(const QWidget* w, double units) {
  return static_cast<int>(std::lround(units * w->logicalDpiX() / kUnitsPerInch));
}
inline int ToPixelsY(const QWidget* w, double units) {
  return static_cast<int>(std::lround(units * w->logicalDpiY() / kUnitsPerInch));
}
inline double ToUnits(const QWidget* w, int pixels) { return pixels * kUnitsPerInch / w->logicalDpiX(); }
inline double ToUnitsY(const QWidget* w, int pixels) { return pixels * kUnitsPerInch / w->logicalDpiY(); }

}  // namespace qor::gui
