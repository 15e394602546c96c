#pragma once
// The remote browser's window: the computer browsed, its drives, path, directory entries and
// files as its serving browser reported them; controls waiting for an answer are grey.
#include "gui/BrowserFrame.h"
#include "gui/Connections.h"
#include "windows/RemoteBrowserModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qor::windows {
class DropController;
class FileWorkController;
}  // namespace qor::windows

namespace qor::gui {


class RemoteBrowserView : public BrowserFrame {
  Q_OBJECT
 public:
  RemoteBrowserView(windows::RemoteBrowserModel& model, windows::Question& question, QWidget* parent = nullptr);
  ~RemoteBrowserView() override;

  windows::RemoteBrowserModel& Model() { return model_; }
  QComboBox* Nodes() const { return nodes_; }
  QComboBox* Drives() const { return drives_; }
  QLineEdit* PathBox() const { return path_; }
  QListWidget* Directories() const { return dirs_; }
  // What the window has to say (a computer that does not answer, a folder not found, a
  // deletion that failed); hidden while there is nothing.
  QLabel* Notice() const { return notice_; }
  ButtonLabel* DeleteButton() const { return ActionButton(); }
  // New folder (F7), Rename (F2), Cut (Ctrl+X) and Paste (Ctrl+V) in the menus of the file list
  // and the directory entries; Rename there renames the subdirectory chosen.
  void AddFileCommands(windows::FileWorkController& work, windows::DropController& drops);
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
  RowListView* list_;
  QLabel* notice_;
  ButtonLabel* changeView_;
  ButtonLabel* delete_;
  bool refreshing_ = false;
  Connections connections_;
};

}  // namespace qor::gui
