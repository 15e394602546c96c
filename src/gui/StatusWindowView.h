#pragma once
// The status window: the computers online and the files on their way, with its checker that
// settles arrived files every five seconds, also while the window is minimized.
#include "gui/Connections.h"
#include "windows/StatusWindowModel.h"

#include <QWidget>

class QComboBox;
class QListWidget;
class QProgressBar;
class QTimer;

namespace qor::gui {

class ButtonLabel;

class StatusWindowView : public QWidget {
  Q_OBJECT
 public:
  explicit StatusWindowView(windows::StatusWindowModel& model, QWidget* parent = nullptr);
  ~StatusWindowView() override;

  windows::StatusWindowModel& Model() { return model_; }
  QListWidget* Nodes() const { return nodes_; }
  QComboBox* Pending() const { return pending_; }
  QTimer* Checker() const { return checker_; }
  ButtonLabel* RefreshButton() const { return refresh_; }
  ButtonLabel* DropButton() const { return drop_; }
  void Refresh();

 private:
  windows::StatusWindowModel& model_;
  QListWidget* nodes_;
  QComboBox* pending_;
  QProgressBar* progress_;
  ButtonLabel* refresh_;
  ButtonLabel* drop_;
  QTimer* checker_;
  bool refreshing_ = false;
  Connections connections_;
};

}  // namespace qor::gui
