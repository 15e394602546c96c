#pragma once
// The organizer's window: the application and DataBank chosen, the DataBank's files and its
// additional information. Every action goes to the model; the view shows what the model holds.
#include "gui/BrowserFrame.h"
#include "gui/Connections.h"
#include "gui/OpenFileFrame.h"
#include "organizer/OrganizerModel.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QTableView;

namespace qor::gui {

class ButtonLabel;
class FileRowsModel;
class RowListView;

class OrganizerView : public BrowserFrame {
  Q_OBJECT
 public:
  OrganizerView(organizer::OrganizerModel& model, windows::Question& question, QWidget* parent = nullptr);
  ~OrganizerView() override;

  organizer::OrganizerModel& Model() { return model_; }
  QComboBox* Applications() const { return applications_; }
  QComboBox* DataBankName() const { return name_; }
  ButtonLabel* RemoveDataBankButton() const { return removeDataBank_; }
  OpenFileFrame* OpenFrame() const { return openFrame_; }
  RowListView* Files() const { return List(); }
  ButtonLabel* RemoveButton() const { return ActionButton(); }
  QComboBox* Property() const { return property_; }
  QLineEdit* Value() const { return value_; }
  QTableView* Properties() const { return properties_; }
  // Shows what the model holds now.
  void Refresh();
  void ChangeView();
  void Remove();
  void RemoveDataBank();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ForwardSelection();

  organizer::OrganizerModel& model_;
  windows::Question& question_;
  QComboBox* applications_;
  QComboBox* name_;
  ButtonLabel* removeDataBank_;
  OpenFileFrame* openFrame_;
  QComboBox* property_;
  QLineEdit* value_;
  FileRowsModel* propertyRows_;
  QTableView* properties_;
  bool refreshing_ = false;
  Connections connections_;
};

}  // namespace qor::gui
