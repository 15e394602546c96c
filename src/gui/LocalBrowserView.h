#pragma once
// The local browser's window: "For user:", the drive list, the directory tree and the file
// list of this computer. Every action goes to the model; the view shows what the model holds.
#include "gui/BrowserFrame.h"
#include "gui/Connections.h"
#include "windows/LocalBrowserModel.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTimer;

namespace qor::windows {
class DropController;
class FileWorkController;
}  // namespace qor::windows

namespace qor::gui {


class LocalBrowserView : public BrowserFrame {
  Q_OBJECT
 public:
  LocalBrowserView(windows::LocalBrowserModel& model, windows::Question& question, windows::FileOpener& opener,
                   QWidget* parent = nullptr);
  ~LocalBrowserView() override;

  windows::LocalBrowserModel& Model() { return model_; }
  QComboBox* ForUser() const { return forUser_; }
  QComboBox* Drives() const { return drives_; }
  QListWidget* Directories() const { return dirs_; }
  ButtonLabel* DeleteButton() const { return ActionButton(); }
  // New folder (F7), Rename (F2), Cut (Ctrl+X) and Paste (Ctrl+V) in the menus of the file list
  // and the directory box; Rename there renames the subdirectory chosen.
  void AddFileCommands(windows::FileWorkController& work, windows::DropController& drops);
  // Shows what the model holds now.
  void Refresh();
  void ChangeView();
  void Delete();
  void GoUp();

 private:
  void RefreshDirectories();
  void OpenDirectoryItem(QListWidgetItem* item);

  windows::LocalBrowserModel& model_;
  windows::Question& question_;
  windows::FileOpener& opener_;
  QComboBox* forUser_;
  QComboBox* drives_;
  QListWidget* dirs_;
  RowListView* list_;
  ButtonLabel* changeView_;
  ButtonLabel* delete_;
  QList<QWidget*> mainArea_;
  QTimer* listing_;  // drives a listing in steps
  std::string shownDir_;
  std::vector<std::string> shownSubdirs_;
  bool refreshing_ = false;
  Connections connections_;
};

}  // namespace qor::gui
