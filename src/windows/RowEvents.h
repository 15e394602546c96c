#pragma once
// What a list of rows tells its views, in detail, so that an item model keeps its selection and
// scroll position and a big answer costs linear time.
//
// Every signal fires after the rows changed, once per change and in order: between two
// signals the rows differ from what the last signal described only by the change the next one
// names. An adapter over QAbstractItemModel therefore keeps its own row count and forwards
// each signal 1:1:
//   reset()             beginResetModel(); count = rows.size(); endResetModel();
//   inserted(f, l)      beginInsertRows({}, f, l); count += l - f + 1; endInsertRows();
//   removed(f, l)       beginRemoveRows({}, f, l); count -= l - f + 1; endRemoveRows();
//   changed(f, l)       emit dataChanged(index(f, 0), index(l, columns - 1));
// Ranges are zero-based and inclusive; removed() names the positions the rows had.
//
// The model side reports each row it inserts or changes; neighbouring rows are gathered into
// one range and told when a change elsewhere, a removal, a reset or Flush() comes, so the file
// list answers of one receiver tick, each put in front of the rows, are one inserted().
#include "windows/Signal.h"

#include <cstddef>

namespace qor::windows {

class RowEvents {
 public:
  Signal<> reset;
  Signal<std::size_t, std::size_t> inserted;
  Signal<std::size_t, std::size_t> removed;
  Signal<std::size_t, std::size_t> changed;

  // --- for the model that owns the rows
  // Everything may have changed: what was gathered is moot.
  void Reset() {
    kind_ = Kind::None;
    reset();
  }
  // A row was inserted at pos (after the rows already told of).
  void Inserted(std::size_t pos) {
    if (kind_ == Kind::Insert && pos >= first_ && pos <= last_ + 1) {
      ++last_;  // within or right behind the gathered run: the run grows by one
      return;
    }
    Flush();
    Start(Kind::Insert, pos);
  }
  // The cells of the row at pos changed.
  void Changed(std::size_t pos) {
    if (kind_ == Kind::Insert && pos >= first_ && pos <= last_) return;  // told as new anyway
    if (kind_ == Kind::Change && pos >= first_ && pos <= last_ + 1) {
      if (pos > last_) last_ = pos;
      return;
    }
    Flush();
    Start(Kind::Change, pos);
  }
  // Rows [first, last] were removed.
  void Removed(std::size_t first, std::size_t last) {
    Flush();
    removed(first, last);
  }
  // Tells what was gathered.
  void Flush() {
    const Kind k = kind_;
    kind_ = Kind::None;
    if (k == Kind::Insert) inserted(first_, last_);
    else if (k == Kind::Change) changed(first_, last_);
  }

 private:
  enum class Kind { None, Insert, Change };
  void Start(Kind k, std::size_t pos) {
    kind_ = k;
    first_ = last_ = pos;
  }
  Kind kind_ = Kind::None;
  std::size_t first_ = 0, last_ = 0;
};

}  // namespace qor::windows
