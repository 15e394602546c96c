/*
 * Keeps a selection as row keys, not positions, so it lasts across re-sorting and re-listing.
 * count_, keyAt_ and the optional selectable_ read the current rows. Every change goes through
 * Replace, which calls changed() only when the key set actually differs.
 */
#include "windows/KeyedSelection.h"

namespace qor::windows {

void KeyedSelection::Replace(std::unordered_set<std::string> keys) {
  if (keys == keys_) return;
  keys_ = std::move(keys);
  changed();
}

void KeyedSelection::SelectRows(const std::vector<std::size_t>& positions) {
  std::unordered_set<std::string> keys;
  const std::size_t n = count_();
  for (std::size_t p : positions)
    if (p < n && (!selectable_ || selectable_(p))) keys.insert(keyAt_(p));
  Replace(std::move(keys));
}

void KeyedSelection::SelectKeys(const std::vector<std::string>& keys) {
  const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
  std::unordered_set<std::string> listed;
  const std::size_t n = count_();
  // Duplicate wanted keys collapse into one, and the scan stops once every wanted key has been
  // found.
  for (std::size_t p = 0; p < n && listed.size() < wanted.size(); ++p)
    if (wanted.count(keyAt_(p)) && (!selectable_ || selectable_(p))) listed.insert(keyAt_(p));
  Replace(std::move(listed));
}

void KeyedSelection::SelectAll() {
  std::unordered_set<std::string> keys;
  const std::size_t n = count_();
  keys.reserve(n);
  for (std::size_t p = 0; p < n; ++p)
    if (!selectable_ || selectable_(p)) keys.insert(keyAt_(p));
  Replace(std::move(keys));
}

void KeyedSelection::Clear() { Replace({}); }

// Drops keys whose rows are gone. Unlike the Select methods, it does not ask selectable_.
void KeyedSelection::Prune() {
  if (keys_.empty()) return;
  std::unordered_set<std::string> kept;
  const std::size_t n = count_();
  for (std::size_t p = 0; p < n && kept.size() < keys_.size(); ++p)
    if (keys_.count(keyAt_(p))) kept.insert(keyAt_(p));
  Replace(std::move(kept));
}

bool KeyedSelection::IsSelected(std::size_t position) const {
  return !keys_.empty() && position < count_() && keys_.count(keyAt_(position)) > 0;
}

std::vector<std::size_t> KeyedSelection::Rows() const {
  std::vector<std::size_t> r;
  if (keys_.empty()) return r;
  const std::size_t n = count_();
  // Returns positions in row order. The scan ends once as many rows as selected keys have been
  // found, which can take up to count_ lookups.
  for (std::size_t p = 0; p < n && r.size() < keys_.size(); ++p)
    if (keys_.count(keyAt_(p))) r.push_back(p);
  return r;
}

std::vector<std::string> KeyedSelection::Keys() const {
  std::vector<std::string> r;
  for (std::size_t p : Rows()) r.push_back(keyAt_(p));
  return r;
}

}  // namespace qor::windows
