#pragma once
// The main window: a work area holding the child windows, the menus, the status bar used as
// a task bar, and the timer that drives the receiver loop. The load and close steps, the
// registry of child windows, the arrangements and every other decision live in the shell's
// controller; this class shows them and forwards the user's commands.
#include "browse/Messenger.h"
#include "browse/ReceiverLoop.h"
#include "gui/Connections.h"
#include "shell/MainWindowController.h"
#include "windows/HostFileOpener.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qor::host {
class ChangeWatcher;
}
namespace qor::windows {
class DropController;
class FileWorkController;
struct DroppedData;
}  // namespace qor::windows

class QAction;
class QMdiArea;
class QMenu;
class QSocketNotifier;
class QTimer;

namespace qor::gui {

class ChildFrame;
class MessageBoxQuestion;
class TaskBar;

class MainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainForm(browse::Messenger& messenger, QWidget* parent = nullptr);
  ~MainForm() override;

  // The load step: subsystems, the window shown, the DataBank list, registration, the first
  // windows and their arrangement, then the title caption.
  void Load(bool minimized = false);

  shell::MainWindowController& Controller() { return controller_; }
  shell::WindowRegistry& Registry() { return controller_.Windows(); }
  browse::ReceiverLoop& Receiver() { return controller_.Receiver(); }
  // The work area, with every child window's frame (those still to be made are made first).
  QMdiArea* Area() const;
  TaskBar* Tasks() const { return tasks_; }
  QMenu* NewMenu() const { return newMenu_; }
  QAction* ArrangeAction(shell::Arrangement a) const { return arrange_[static_cast<int>(a)]; }
  QAction* MinimizeAllAction() const { return minimizeAll_; }
  QAction* QuitAction() const { return quit_; }
  QAction* AboutAction() const { return about_; }
  QTimer* ReceiverTimer() const { return receiverTimer_; }
  // The frame of window `number` (1-based) of a kind; nullptr when it has none (closed). A
  // frame still to be made is made first.
  ChildFrame* Frame(shell::WindowKind kind, int number) const;
  // Makes the frames of the windows that the load step left to after the first paint.
  void MakeWaitingFrames();
  QWidget* View(shell::WindowKind kind, int number) const;
  bool Unloaded() const { return unloaded_; }
  // Idle, the receiver ticks at the Pulse; a change of this file (the program's input queue)
  // brings the next tick forward, so an answer is shown as soon as it arrives.
  void TickOnChangeOf(const std::string& hostPath);
  // The same for any descriptor that becomes readable when messages came (those taken on a
  // thread of their own); drain makes it unreadable again and says whether anything came.
  void TickWhenReadable(int descriptor, std::function<bool()> drain);

  // Ends the process after the unload step; tests replace it.
  std::function<void()> endProcess;

 public slots:
  void NewWindow(shell::WindowKind kind);
  void Arrange(shell::Arrangement a);
  void MinimizeAll();
  void PanelClick(const QString& key);
  void ShowAbout();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildMenus();
  void FillWindowMenu();
  // Makes the view of a window the registry has just made.
  void AddView(windows::ChildWindow& w);
  void Tick();
  void UnloadStep();
  void UpdateMenus();
  // A status window's failures in its frame's title, which the window menu lists.
  void ShowFailures(const shell::Panel& p);
  void Show();
  void ApplyPlacements(const std::vector<shell::Placement>& placements);
  // Drags out of and drops onto the list views of a window's view.
  void WireDragAndDrop(windows::ChildWindow& w, QWidget* view);
  // A drop is handled once its drag has ended, since it may ask and tell in modal boxes.
  // handle gets the entries and whether Shift was held (a move).
  std::function<void(const windows::DroppedData&)> Dropping(
      QObject* context, std::function<void(const std::vector<std::string>&, bool move)> handle);

  browse::Messenger& messenger_;
  shell::MainWindowController controller_;
  shell::WindowRegistry& registry_;
  windows::HostFileOpener opener_;
  std::unique_ptr<MessageBoxQuestion> question_;
  std::unique_ptr<windows::DropController> drops_;
  std::unique_ptr<windows::FileWorkController> fileWork_;
  QMdiArea* area_;
  TaskBar* tasks_;
  QMenu* viewMenu_;
  QMenu* newMenu_;
  std::array<QAction*, 5> arrange_{};
  QAction* minimizeAll_;
  QAction* about_;
  QAction* quit_;
  QTimer* receiverTimer_;
  std::unique_ptr<host::ChangeWatcher> inputChanged_;
  std::vector<QSocketNotifier*> wakeNotifiers_;  // children of this window
  std::array<std::vector<QPointer<ChildFrame>>, 4> frames_;
  bool unloaded_ = false;
  bool startMinimized_ = false;
  bool loading_ = false;
  // Windows made during the load step that start minimized, whose frames (and the views in
  // them) are made once the main window has been painted: the first picture shows the
  // working windows without waiting for them.
  std::vector<windows::ChildWindow*> waitingFrames_;
  Connections connections_;
};

}  // namespace qor::gui
