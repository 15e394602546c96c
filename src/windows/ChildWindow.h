#pragma once
// What every child window's model shares: its kind and number in the window registry (the Tag,
// decimal text, which never changes), its window state, and the signals a view listens to.
//
// Signals (all fire after the change; see RowEvents.h for the rows of a list):
//   stateChanged     State(), Hidden() or Closed() changed: minimize, restore, hide, close the view
//   waitingChanged   a control entered or left the waiting (grey) colour
//   contentChanged   something besides the rows changed (boxes, texts, view mode, enabled
//                    controls): a view refreshes those small controls from the getters
//   focusRequested   another window sent the user here: bring the window to the front and
//                    put the focus on its list of files
#include "windows/Signal.h"

#include <string>

namespace qor::windows {

enum class WindowKind { LocalBrowser, RemoteBrowser, StatusWindow, Organizer };
enum class WindowState { Normal, Minimized, Maximized };
enum class ListViewMode { Report, Icon };

class ChildWindow {
 public:
  explicit ChildWindow(WindowKind kind) : kind_(kind) {}
  virtual ~ChildWindow() = default;
  ChildWindow(const ChildWindow&) = delete;
  ChildWindow& operator=(const ChildWindow&) = delete;

  WindowKind Kind() const { return kind_; }
  // The registry's number; 0 until it has been given.
  int Number() const { return number_; }
  const std::string& Tag() const { return tag_; }
  void SetTag(int number) {
    number_ = number;
    tag_ = std::to_string(number);
  }

  WindowState State() const { return state_; }
  void SetState(WindowState s) {
    if (s == state_) return;
    state_ = s;
    stateChanged();
  }
  // Hidden as well as minimized, after a panel click took the window away.
  bool Hidden() const { return hidden_; }
  void SetHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    stateChanged();
  }
  bool Closed() const { return closed_; }

  // The user asks to close the window (its close box). Until the program closes this only
  // minimizes it; returns true when the view should really close.
  bool RequestClose() {
    if (closingFlag_ && *closingFlag_) {
      Close();
      return true;
    }
    SetState(WindowState::Minimized);
    return false;
  }
  // Closes for real: the program is shutting down.
  void Close() {
    if (closed_) return;
    closed_ = true;
    stateChanged();
  }
  // The program's closing flag, which the registry owns and outlives its windows with.
  void SetClosingFlag(const bool* flag) { closingFlag_ = flag; }

  Signal<> stateChanged;
  Signal<> waitingChanged;
  Signal<> contentChanged;
  Signal<> focusRequested;

 protected:
  void ContentChanged() { contentChanged(); }

 private:
  WindowKind kind_;
  int number_ = 0;
  std::string tag_;
  WindowState state_ = WindowState::Normal;
  bool hidden_ = false;
  bool closed_ = false;
  const bool* closingFlag_ = nullptr;
};

}  // namespace qor::windows
