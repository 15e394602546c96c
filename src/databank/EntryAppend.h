#pragma once
// Appending whole lines to a databank, and the check that a write reached the file that is
// still at the databank's path (a rewrite by another program may have renamed it away).
#include "databank/FileProbe.h"

#include <string>
#include <string_view>

namespace qor::db {

struct AppendOutcome {
  bool ok = false;
  FileProbe after;  // the file written, as it is right after the write
  // Whether that file was still the one at the path after the write (checked before the
  // file was closed, while its inode number could not be reused).
  bool stillAtPath = false;
};

// Appends the bytes (whole lines ending in CR LF) in one write, creating the file when it is
// missing. A file whose last line lacks its ending first gets CR LF, so the new line never
// joins the old one.
AppendOutcome AppendLines(const std::string& winPath, std::string_view lines);

// Whether the file described by written is still the one at the Windows path.
bool StillAtPath(const std::string& winPath, const FileProbe& written);

}  // namespace qor::db
