/*
 * Keeps a QMdiSubWindow and its ChildWindow model in step both ways. Model signals drive
 * ShowState, which applies the model's state to the frame. changeEvent reports the user's
 * minimize, maximize or restore back through SetState. The applying_ flag marks changes the frame
 * makes itself, so neither direction echoes into the other.
 */
#include "gui/ChildFrame.h"

#include "gui/RowListView.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace qor::gui {

using windows::WindowState;

ChildFrame::ChildFrame(windows::ChildWindow& model, QWidget* parent) : QMdiSubWindow(parent), model_(model) {
  setAttribute(Qt::WA_DeleteOnClose);
  connections_.Add(model_.stateChanged, [this] { ShowState(); });
  connections_.Add(model_.focusRequested, [this] {
    if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
    // After activating the frame, keyboard focus goes to a RowListView inside it, if there is one.
    if (auto* list = widget() ? widget()->findChild<RowListView*>() : nullptr) list->FocusList();
  });
}

void ChildFrame::ShowState() {
  // Held for the whole call, so changeEvent does not report back the state changes made below.
  QScopedValueRollback<bool> guard(applying_, true);
  if (model_.Closed()) {
    // Disconnected before close. closeEvent then finds the model closed and accepts without asking
    // it.
    connections_.Clear();
    close();
    return;
  }
  switch (model_.State()) {
    case WindowState::Minimized:
      if (!isMinimized()) showMinimized();
      // A hidden window is minimized first, then hidden.
      if (model_.Hidden()) hide();
      else if (!isVisible()) show();
      break;
    case WindowState::Maximized:
      if (!isMaximized() || !isVisible()) showMaximized();
      break;
    case WindowState::Normal:
      if (isMinimized() || isMaximized() || !isVisible()) {
        showNormal();
        KeepInside();
      }
      break;
  }
}

void ChildFrame::KeepInside() {
  QMdiArea* area = mdiArea();
  if (!area) return;
  // Restored where the work area placed it, a window may stick out past its edge (a smaller
  // main window, a larger scale): it is moved in, as far as it fits, rather than cut off.
  const QSize room = area->viewport()->size() +
                     QSize(area->verticalScrollBar()->isVisible() ? area->verticalScrollBar()->width() : 0,
                           area->horizontalScrollBar()->isVisible() ? area->horizontalScrollBar()->height() : 0);
  QPoint at = pos();
  // Clamped to the room: x 600 with room 800 and width 300 becomes 500. A frame wider than the
  // room goes to 0.
  at.setX(std::max(0, std::min(at.x(), room.width() - width())));
  at.setY(std::max(0, std::min(at.y(), room.height() - height())));
  if (at != pos()) move(at);
}

void ChildFrame::closeEvent(QCloseEvent* e) {
  if (model_.Closed() || model_.RequestClose()) {
    QMdiSubWindow::closeEvent(e);
    return;
  }
  e->ignore();  // the model minimized the window instead
}

void ChildFrame::changeEvent(QEvent* e) {
  QMdiSubWindow::changeEvent(e);
  // Skipped for other events, for changes ShowState is making, and once the model is closed.
  if (e->type() != QEvent::WindowStateChange || applying_ || model_.Closed()) return;
  QScopedValueRollback<bool> guard(applying_, true);
  model_.SetState(isMinimized() ? WindowState::Minimized : isMaximized() ? WindowState::Maximized : WindowState::Normal);
}

}  // namespace qor::gui
