#pragma once
// What every child window's model shares: its number in the window registry (the Tag, decimal
// text) and its window state. The registry listens for minimizing to raise the window's panel.
#include <functional>
#include <string>

namespace qor::windows {

enum class WindowState { Normal, Minimized, Maximized };
enum class ListViewMode { Report, Icon };

class ChildWindow {
 public:
  virtual ~ChildWindow() = default;
  const std::string& Tag() const { return tag_; }
  void SetTag(int number) { tag_ = std::to_string(number); }
  WindowState State() const { return state_; }
  void SetState(WindowState s) {
    state_ = s;
    if (s == WindowState::Minimized && onMinimized) onMinimized();
  }
  std::function<void()> onMinimized;
  // Told after the model's content changed, once per action or answer (not per row), so that
  // a view can redraw.
  std::function<void()> onChanged;

 protected:
  void Changed() {
    if (onChanged) onChanged();
  }

 private:
  std::string tag_;
  WindowState state_ = WindowState::Normal;
};

}  // namespace qor::windows
