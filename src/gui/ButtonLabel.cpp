#include "gui/ButtonLabel.h"

#include <QMouseEvent>

namespace qor::gui {

ButtonLabel::ButtonLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(false);
  setCursor(Qt::PointingHandCursor);
}

QSize ButtonLabel::sizeHint() const {
  const QSize s = QLabel::sizeHint();
  return {s.width() + 2 * fontMetrics().averageCharWidth() + 4, s.height() + 4};
}

void ButtonLabel::SetHeld(bool held) {
  held_ = held;
  setAutoFillBackground(held);
  update();
}

void ButtonLabel::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && isEnabled()) SetHeld(true);
  QLabel::mousePressEvent(e);
}

void ButtonLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || !held_) return;
  SetHeld(false);
  if (rect().contains(e->position().toPoint())) emit clicked();
}

}  // namespace qor::gui
