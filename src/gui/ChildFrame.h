#pragma once
// The frame of a child window in the main window's work area. Closing it minimizes it until
// the program closes; its window state is the model's, in both directions.
#include "windows/ChildWindow.h"

#include <QMdiSubWindow>

#include <functional>

namespace qor::gui {

class ChildFrame : public QMdiSubWindow {
  Q_OBJECT
 public:
  // closing: the program's closing flag; until it is set a close only minimizes.
  ChildFrame(windows::ChildWindow& model, std::function<bool()> closing, QWidget* parent = nullptr);
  windows::ChildWindow& Model() { return model_; }
  // Shows the model's window state (after a command changed it).
  void ShowState();
  // The panel click's hiding: minimized and out of sight, until a click restores it.
  void MinimizeAndHide();

 signals:
  // The user changed the window's state through its frame.
  void stateChangedByUser();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  windows::ChildWindow& model_;
  std::function<bool()> closing_;
  bool applying_ = false;
};

}  // namespace qor::gui
