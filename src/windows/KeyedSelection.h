#pragma once
// The rows a user selected, held by row key: rows that arrive, go or move keep the selection
// on the files the user chose. Positions are only the way in and out of a view.
#include "windows/Signal.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace qor::windows {

class KeyedSelection {
 public:
  using Count = std::function<std::size_t()>;
  using KeyAt = std::function<const std::string&(std::size_t)>;
  // count and keyAt describe the rows as they are now.
  KeyedSelection(Count count, KeyAt keyAt) : count_(std::move(count)), keyAt_(std::move(keyAt)) {}
  // Rows for which this is false are never selected (a placeholder that names no file).
  using Selectable = std::function<bool(std::size_t)>;
  void SetSelectable(Selectable selectable) { selectable_ = std::move(selectable); }

  // Fires when the set of selected keys changed (not when selected rows only moved).
  Signal<> changed;

  // Selects exactly the rows now at these positions; positions without a row are ignored.
  void SelectRows(const std::vector<std::size_t>& positions);
  void SelectKeys(const std::vector<std::string>& keys);
  void SelectAll();
  void Clear();
  // Drops keys whose rows are no longer listed.
  void Prune();

  bool IsSelected(std::size_t position) const;
  bool Empty() const { return keys_.empty(); }
  // Positions of the selected rows, in row order.
  std::vector<std::size_t> Rows() const;
  // Keys of the selected rows, in row order.
  std::vector<std::string> Keys() const;

 private:
  void Replace(std::unordered_set<std::string> keys);

  Count count_;
  KeyAt keyAt_;
  Selectable selectable_;
  std::unordered_set<std::string> keys_;
};

}  // namespace qor::windows
