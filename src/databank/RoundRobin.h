#pragma once
// Five slots filled round robin: a store first advances the index, then overwrites, so the
// first answer goes to slot 1, then 2, 3, 4, 0, 1, ... A lookup takes the lowest slot that
// matches; empty slots never match.
#include <array>

namespace qor::databank {

template <class Slot>
class RoundRobin {
 public:
  static constexpr int kSlots = 5;

  void Store(Slot slot) {
    index_ = (index_ + 1) % kSlots;
    slots_[index_].value = std::move(slot);
    slots_[index_].used = true;
  }

  template <class Match>
  const Slot* Find(Match&& match) const {
    for (const auto& s : slots_)
      if (s.used && match(s.value)) return &s.value;
    return nullptr;
  }

  // Empties every slot for which drop(slot) holds; the index stays where it is.
  template <class Drop>
  void Forget(Drop&& drop) {
    for (auto& s : slots_)
      if (s.used && drop(s.value)) s = Entry{};
  }

  void Clear() { *this = RoundRobin(); }
  int index() const { return index_; }
  const Slot* At(int i) const { return slots_[i].used ? &slots_[i].value : nullptr; }

 private:
  struct Entry {
    Slot value{};
    bool used = false;
  };
  std::array<Entry, kSlots> slots_{};
  int index_ = 0;
};

}  // namespace qor::databank
