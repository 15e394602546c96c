#pragma once
// Work that the first picture of a window need not wait for.
#include <QWidget>

#include <functional>

namespace qor::gui {

// Runs `then` once, after the window's first paint has been handled, or after a few seconds
// when it is not painted (a window started minimized).
void AfterFirstPaint(QWidget& window, std::function<void()> then);

}  // namespace qor::gui
