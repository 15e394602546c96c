#pragma once
// One row of a browser's file list, as both browsers show it and the wire carries it.
#include <string>

namespace qor::browse {

struct FileRow {
  std::string key;   // local: full path + "F"; remote: file name + "F"; "[empty]" placeholder
  std::string text;  // the file name as listed
  std::string size;  // "Size (bytes)"
  std::string type;  // "Type"
  std::string modified;  // "Last Modified"
  bool picture = true;   // the placeholder row has none
  // False for a named pipe, a device or a socket: shown here for what it is, never sent to a
  // peer, which could only take it for a file it cannot copy.
  bool regular = true;
  bool operator==(const FileRow&) const = default;
};

// The row a remote browser shows for a folder without files. A file's key ends with "F", so
// no file has this one; the row is never taken for a file (selected, dragged or deleted).
inline constexpr const char* kPlaceholderKey = "[empty]";
inline bool IsPlaceholder(const FileRow& row) { return row.key == kPlaceholderKey; }

}  // namespace qor::browse
