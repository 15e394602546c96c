#pragma once
// The organizer's window: the application and DataBank chosen, the DataBank's files and its
// additional information.
#include "windows/ChildWindow.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QStandardItemModel;
class QTableView;

namespace qor::gui {

class ButtonLabel;
class RowListView;

class OrganizerView : public QWidget {
  Q_OBJECT
 public:
  explicit OrganizerView(windows::ChildWindow& model, QWidget* parent = nullptr);
  ~OrganizerView() override;

  QComboBox* Applications() const { return applications_; }
  QComboBox* DataBankName() const { return name_; }
  QGroupBox* OpenFrame() const { return openFrame_; }
  RowListView* Files() const { return files_; }
  QTableView* Properties() const { return properties_; }

 private:
  windows::ChildWindow& model_;
  QComboBox* applications_;
  QComboBox* name_;
  ButtonLabel* removeDataBank_;
  QGroupBox* openFrame_;
  QComboBox* property_;
  QLineEdit* value_;
  QStandardItemModel* fileRows_;
  QStandardItemModel* propertyRows_;
  RowListView* files_;
  QTableView* properties_;
  ButtonLabel* changeView_;
  ButtonLabel* remove_;
};

}  // namespace qor::gui
