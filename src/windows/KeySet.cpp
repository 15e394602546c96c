/*
 * Grows the set by moving keys a few per insert from old_ into a bigger now_, so no single insert
 * rehashes everything.
 */
#include "windows/KeySet.h"

#include <utility>

namespace qor::windows {

bool KeySet::Insert(const std::string& key) {
  if (Contains(key)) return false;
  // Where the table would grow by itself, a bigger one starts instead.
  if (old_.empty() &&
      static_cast<double>(now_.size() + 1) >= static_cast<double>(now_.bucket_count()) * now_.max_load_factor()) {
    // On the first insert now_ is empty, so old_ stays empty and now_ simply reserves 16.
    if (!now_.empty()) old_ = std::move(now_);
    now_ = Set();
    now_.reserve(2 * old_.size() + 16);
  }
  now_.insert(key);
  Move(kMovedPerInsert);
  return true;
}

void KeySet::Move(std::size_t n) {
  if (old_.empty()) return;
  for (; n > 0 && !old_.empty(); --n) now_.insert(old_.extract(old_.begin()));
  if (old_.empty()) old_ = Set();
}

void KeySet::EraseSome(std::size_t n) {
  for (Set* s : {&old_, &now_}) {
    for (; n > 0 && !s->empty(); --n) s->erase(s->begin());
    if (s->empty()) *s = Set();
  }
}

}  // namespace qor::windows
