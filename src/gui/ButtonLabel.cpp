/*
 * Paints a QAbstractButton as a bordered, centred caption with an optional small icon. SetLook
 * picks the border that paintEvent draws and repaints only when the look changes. sizeHint and
 * paintEvent use the same border and padding arithmetic, so the hinted size fits the painted
 * content.
 */
#include "gui/ButtonLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

namespace qor::gui {
namespace {

// Border width in pixels. Both the size hint and the content and focus insets in paintEvent
// reserve it on each side.
constexpr int kBorder = 1;

}  // namespace

ButtonLabel::ButtonLabel(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setText(caption);
  setFocusPolicy(Qt::StrongFocus);
  setBackgroundRole(QPalette::Window);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ButtonLabel::SetLook(Look look) {
  if (look == look_) return;
  look_ = look;
  update();
}

QSize ButtonLabel::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  // Text width plus an average character of padding on each side, 4 pixels and the border: text 60
  // wide with 6-pixel characters gives 60 + 12 + 4 + 2 = 78.
  int w = fm.horizontalAdvance(text()) + 2 * fm.averageCharWidth() + 4 + 2 * kBorder;
  int h = std::max(fm.height(), 0);
  if (!icon().isNull()) {
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // The icon adds its side plus the same half-character gap that paintEvent leaves between icon
    // and text.
    w += side + fm.averageCharWidth() / 2;
    h = std::max(h, side);
  }
  // A 16-pixel text height gives 16 + 4 + 2 = 22.
  return {w, h + 4 + 2 * kBorder};
}

// The caption is never cut: a layout gives the button at least its whole text.
QSize ButtonLabel::minimumSizeHint() const { return sizeHint(); }

void ButtonLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  // Transparent, except while held: then opaque in the window colour, as the labels were.
  if (isDown()) p.fillRect(r, palette().brush(QPalette::Window));
  switch (look_) {
    case Look::Box: qDrawPlainRect(&p, r, palette().color(QPalette::WindowText), kBorder); break;
    case Look::Raised: qDrawShadePanel(&p, r, palette(), false, kBorder); break;
    case Look::Sunken: qDrawShadePanel(&p, r, palette(), true, kBorder); break;
  }
  QRect content = r.adjusted(kBorder + 1, kBorder + 1, -kBorder - 1, -kBorder - 1);
  const QFontMetrics fm = fontMetrics();
  int textWidth = fm.horizontalAdvance(text());
  if (!icon().isNull()) {
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int gap = fm.averageCharWidth() / 2;
    const int whole = std::min(content.width(), side + gap + textWidth);
    // The icon and the text are centred as one group: content 100 wide, a 16-pixel icon, a 3-pixel
    // gap and 50 of text make a 69-wide group that starts 15 pixels in.
    const int left = content.left() + (content.width() - whole) / 2;
    const QRect iconRect(left, content.top() + (content.height() - side) / 2, side, side);
    icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    content.setLeft(iconRect.right() + 1 + gap);
    // Narrowing the text box to the text plus 2 keeps AlignCenter from moving the caption away
    // from the icon.
    content.setWidth(std::min(content.width(), textWidth + 2));
  }
  style()->drawItemText(&p, content, Qt::AlignCenter | Qt::TextSingleLine, palette(), isEnabled(),
                        fm.elidedText(text(), Qt::ElideRight, content.width()), QPalette::WindowText);
  if (hasFocus()) {
    // Where the keyboard is: the style's focus frame just inside the border.
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = r.adjusted(kBorder + 1, kBorder + 1, -kBorder - 1, -kBorder - 1);
    focus.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

}  // namespace qor::gui
