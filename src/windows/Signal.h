#pragma once
// A list of callbacks that a model calls when something changed. Any number of listeners may
// connect (a window and its item model both listen to one browser); a listener that goes away
// disconnects with the id it was given. A callback may connect or disconnect others while it
// runs: those connected during a call are first called on the next one.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace qor::windows {

template <class... Args>
class Signal {
 public:
  using Slot = std::function<void(Args...)>;

  // Returns the id that Disconnect takes; ids are never 0.
  int Connect(Slot slot) {
    slots_.emplace_back(++lastId_, std::move(slot));
    return lastId_;
  }
  void Disconnect(int id) {
    for (auto& [i, s] : slots_)
      if (i == id) s = nullptr;
  }
  void operator()(Args... args) const {
    const std::size_t n = slots_.size();
    for (std::size_t k = 0; k < n && k < slots_.size(); ++k) {
      // Copied: the callback may disconnect itself, which clears the stored one.
      const Slot s = slots_[k].second;
      if (s) s(args...);
    }
  }
  bool Empty() const {
    for (const auto& [i, s] : slots_)
      if (s) return false;
    return true;
  }

 private:
  std::vector<std::pair<int, Slot>> slots_;
  int lastId_ = 0;
};

}  // namespace qor::windows
