#pragma once
// Boxes, lists and tables named after the label that stands above them, so that assistive
// technology announces "Drive:, combo box" rather than an unnamed box: the label becomes the
// box's buddy, and its text, without the colon, the box's accessible name, which item views
// read instead of a buddy.
#include <QLabel>
#include <QWidget>

namespace qor::gui {

inline QString NameOfLabel(const QString& text) {
  QString name = text;
  name.remove(QLatin1Char('&'));
  name = name.trimmed();
  while (name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name.trimmed();
}

inline void NameAfter(QLabel* label, QWidget* box) {
  label->setBuddy(box);
  box->setAccessibleName(NameOfLabel(label->text()));
}

}  // namespace qor::gui
