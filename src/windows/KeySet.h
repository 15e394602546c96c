#pragma once
// A set of row keys that never grows in one go. A hash set doubles its table when it fills,
// moving every key at once: 5 to 10 ms of one tick at 40,000 and 85,000 rows. Here the keys
// move to the bigger table a few at a time, with each key inserted after it was made, so that
// the move is done before the new table fills; meanwhile a key is looked for in both.
// Letting go of the keys can be spread the same way (EraseSome).
#include <cstddef>
#include <string>
#include <unordered_set>

namespace qor::windows {

class KeySet {
 public:
  // False when the key is in the set already.
  bool Insert(const std::string& key);
  bool Contains(const std::string& key) const { return now_.count(key) || old_.count(key); }
  std::size_t Size() const { return now_.size() + old_.size(); }
  bool Empty() const { return Size() == 0; }
  void Erase(const std::string& key) {
    if (!now_.erase(key)) old_.erase(key);
  }
  // Removes up to n keys (any of them); the tables go with the last.
  void EraseSome(std::size_t n);

 private:
  // Keys moved per key inserted: the move ends when the new table, made twice as big as the
  // old, is three quarters full.
  static constexpr std::size_t kMovedPerInsert = 2;
  using Set = std::unordered_set<std::string>;
  void Move(std::size_t n);
  Set now_, old_;
};

}  // namespace qor::windows
