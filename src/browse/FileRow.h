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

}  // namespace qor::browse
