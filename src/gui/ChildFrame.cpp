#include "gui/ChildFrame.h"

#include <QCloseEvent>
#include <QScopedValueRollback>

namespace qor::gui {

using windows::WindowState;

ChildFrame::ChildFrame(windows::ChildWindow& model, std::function<bool()> closing, QWidget* parent)
    : QMdiSubWindow(parent), model_(model), closing_(std::move(closing)) {
  setAttribute(Qt::WA_DeleteOnClose);
}

void ChildFrame::ShowState() {
  QScopedValueRollback<bool> guard(applying_, true);
  switch (model_.State()) {
    case WindowState::Minimized:
      if (!isMinimized() || !isVisible()) showMinimized();
      break;
    case WindowState::Maximized:
      if (!isMaximized() || !isVisible()) showMaximized();
      break;
    case WindowState::Normal:
      if (isMinimized() || isMaximized() || !isVisible()) showNormal();
      break;
  }
}

void ChildFrame::MinimizeAndHide() {
  QScopedValueRollback<bool> guard(applying_, true);
  showMinimized();
  hide();
}

void ChildFrame::closeEvent(QCloseEvent* e) {
  if (closing_ && closing_()) {
    QMdiSubWindow::closeEvent(e);
    return;
  }
  e->ignore();
  model_.SetState(WindowState::Minimized);
  ShowState();
  emit stateChangedByUser();
}

void ChildFrame::changeEvent(QEvent* e) {
  QMdiSubWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || applying_) return;
  const WindowState s = isMinimized() ? WindowState::Minimized : isMaximized() ? WindowState::Maximized : WindowState::Normal;
  if (s == model_.State()) return;
  model_.SetState(s);
  emit stateChangedByUser();
}

}  // namespace qor::gui
