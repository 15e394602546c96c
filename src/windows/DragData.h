#pragma once
// The two forms in which rows travel by drag and drop. The family's plain text: one entry per
// line, each a path of this computer or a qor URL. The desktop's list of files (text/uri-list):
// file:// URLs of host paths, which are Windows paths of this computer only through the drive
// map, so that files come from and go to the host's file manager and other programs.
#include <string>
#include <string_view>
#include <vector>

namespace qor::windows {

// Each entry followed by CR LF.
std::string TextDragData(const std::vector<std::string>& entries);
// The entries of dropped plain text. A CR, an LF or the pair ends an entry, and text after the
// last line end is an entry too: what other programs offer often lacks the last line end or
// uses bare LFs. Empty entries name nothing and are left out.
std::vector<std::string> ReadTextDragData(std::string_view text);

// A text/uri-list of the files at these Windows paths (CR LF after each URL); a path on no
// drive is left out.
std::string UriListOf(const std::vector<std::string>& winPaths);

struct UriListEntries {
  std::vector<std::string> entries;  // Windows paths, in the list's order
  std::vector<std::string> refused;  // what names no file on a drive of this computer, as given
};
// Reads a text/uri-list: file URLs of this machine whose host path lies under a drive become
// its Windows path; anything else (another host, another scheme, a path under no drive, a
// name with a line end that no line of the family's files could carry) is refused.
UriListEntries ReadUriList(std::string_view uriList);

// An entry is local when it is a drive-letter path ("C:\..."); anything else is taken for a
// qor URL.
bool IsLocalEntry(std::string_view entry);
// The text after the entry's last backslash; the whole entry when it has none.
std::string EntryFileName(std::string_view entry);
// Whether an entry's file name can be the last part of a path: not empty, not "." or "..",
// without a separator or a control character. Names come from other computers' listings and
// from whatever program offered the drop.
bool IsPlainFileName(std::string_view name);

}  // namespace qor::windows
