#pragma once
// Descriptor-level helpers shared inside the host layer.
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::host::detail {

// Writes every byte, resuming after short writes and interrupted calls.
bool WriteAllFd(int fd, std::string_view bytes);
// Reads up to n bytes, resuming after interrupted calls; 0 at the end, -1 on error.
std::int64_t ReadSomeFd(int fd, char* buf, std::int64_t n);
// A hidden name, unique among processes and within this one, for a file on its way to
// becoming name: readers of a folder pass over it until it is renamed into place.
std::string TempName(std::string_view name);
// Renames the entry from of folder fromDir (AT_FDCWD for a path) to to of toDir, never over an
// existing entry.
bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to);

}  // namespace qor::host::detail
