#pragma once
// A remote browser as the receiver loop fills it from a peer's answers.
#include "browse/FileRow.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qor::browse {

class BrowsingTarget {
 public:
  virtual ~BrowsingTarget() = default;
  // The computer browsed ("Browse on:").
  virtual std::string NodesText() const = 0;
  // Replaces the "Browse on:" list.
  virtual void SetNodeChoices(std::vector<std::string> nodes) = 0;

  virtual void ClearDrives() = 0;
  virtual std::size_t AddDrive(const std::string& entry) = 0;
  // Selects a drive entry as the user would, which requests that drive from the peer.
  virtual void SelectDrive(std::size_t index) = 0;
  virtual std::size_t DriveCount() const = 0;
  virtual void DrivesAnswered() = 0;

  virtual void ClearDirectories() = 0;
  virtual void AddDirectory(const std::string& entry) = 0;
  virtual std::size_t DirectoryCount() const = 0;
  virtual void SetPathText(const std::string& path) = 0;
  virtual void DirectoriesAnswered() = 0;

  virtual void ClearRows() = 0;
  // Inserts at zero-based position unless a row with that key exists; true when inserted.
  virtual bool InsertRow(std::size_t pos, FileRow row) = 0;
  // Writes column 1 "Size (bytes)", 2 "Type" or 3 "Last Modified" of the row with this key,
  // which is usually found at position hint; ignored when no row has the key. By key, because
  // a listing the peer pushes unasked need not match the rows here one for one.
  virtual void SetCell(std::size_t hint, const std::string& key, int column, const std::string& text) = 0;
  // Ends a file list: the rows are up to date (no longer waiting).
  virtual void RowsAnswered() = 0;
  // Ends a receiver tick: views hear of the row changes its answers gathered. A tick's
  // answers all go in front of the rows, so a view takes one insertion per tick, not one per
  // answer whose cost grows with the rows it already shows. True while the target has work
  // left for the ticks to come (rows of a cleared listing still to let go of): they then
  // follow at once rather than at the Pulse.
  virtual bool TellViews() = 0;
  // An answer from the computer browsed was applied: it is there.
  virtual void Heard() {}
};

}  // namespace qor::browse
