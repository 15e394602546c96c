#pragma once
// The frame of a child window in the main window's work area. It shows the model's window
// state (minimized, hidden by a panel click, closed) and tells the model what the user does
// to it; closing it asks the model, which minimizes it until the program closes.
#include "gui/Connections.h"
#include "windows/ChildWindow.h"

#include <QMdiSubWindow>

namespace qor::gui {

class ChildFrame : public QMdiSubWindow {
  Q_OBJECT
 public:
  explicit ChildFrame(windows::ChildWindow& model, QWidget* parent = nullptr);
  windows::ChildWindow& Model() { return model_; }
  // Shows the model's window state.
  void ShowState();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  windows::ChildWindow& model_;
  Connections connections_;
  bool applying_ = false;
  // Moves the frame into the work area where it sticks out past its edge.
  void KeepInside();
};

}  // namespace qor::gui
