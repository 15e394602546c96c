#pragma once
// The remote browser's window: the computer browsed, its drives, path, directory entries and
// files as its serving browser reported them; controls waiting for an answer are grey.
#include "gui/Connections.h"
#include "windows/RemoteBrowserModel.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace qor::gui {

class ButtonLabel;
class FileRowsModel;
class RowListView;

class RemoteBrowserView : public QWidget {
  Q_OBJECT
 public:
  RemoteBrowserView(windows::RemoteBrowserModel& model, windows::Question& question, QWidget* parent = nullptr);
  ~RemoteBrowserView() override;

  windows::RemoteBrowserModel& Model() { return model_; }
  RowListView* List() const { return list_; }
  QComboBox* Nodes() const { return nodes_; }
  QComboBox* Drives() const { return drives_; }
  QLineEdit* PathBox() const { return path_; }
  QListWidget* Directories() const { return dirs_; }
  ButtonLabel* ChangeViewButton() const { return changeView_; }
  ButtonLabel* DeleteButton() const { return delete_; }
  void Refresh();
  void ChangeView();
  void Delete();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetWaiting(QWidget* w, bool waiting);

  windows::RemoteBrowserModel& model_;
  windows::Question& question_;
  QComboBox* nodes_;
  QComboBox* drives_;
  QLineEdit* path_;
  QListWidget* dirs_;
  FileRowsModel* rows_;
  RowListView* list_;
  ButtonLabel* changeView_;
  ButtonLabel* delete_;
  bool refreshing_ = false;
  Connections connections_;
};

}  // namespace qor::gui
