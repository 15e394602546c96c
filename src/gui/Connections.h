#pragma once
// The model signals a view listens to, disconnected when the view goes: models outlive their
// views (the registry keeps every window until the program ends).
#include "windows/Signal.h"

#include <functional>
#include <utility>
#include <vector>

namespace qor::gui {

class Connections {
 public:
  Connections() = default;
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;
  ~Connections() { Clear(); }

  template <class... Args, class F>
  void Add(windows::Signal<Args...>& signal, F&& slot) {
    const int id = signal.Connect(std::forward<F>(slot));
    undo_.push_back([&signal, id] { signal.Disconnect(id); });
  }
  void Clear() {
    for (auto& u : undo_) u();
    undo_.clear();
  }

 private:
  std::vector<std::function<void()>> undo_;
};

}  // namespace qor::gui
