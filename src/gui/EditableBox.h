#pragma once
// A combo box whose text the user types or chooses from its items.
#include <QComboBox>
#include <QLineEdit>

namespace qor::gui {

// Editable; typing never adds an item. The line edit is given directly rather than through
// setEditable(true), which also made the box's popup list at once (a window with a list view
// and scroll bars of its own, for each box); the popup is made when it first opens, as for
// the boxes that are not editable.
inline QComboBox* NewEditableBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setLineEdit(new QLineEdit(box));
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

}  // namespace qor::gui
