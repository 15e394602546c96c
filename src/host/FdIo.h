#pragma once
// Descriptor-level helpers shared inside the host layer.
#include <cstdint>
#include <string_view>

namespace qor::host::detail {

// Writes every byte, resuming after short writes and interrupted calls.
bool WriteAllFd(int fd, std::string_view bytes);
// Reads up to n bytes, resuming after interrupted calls; 0 at the end, -1 on error.
std::int64_t ReadSomeFd(int fd, char* buf, std::int64_t n);

}  // namespace qor::host::detail
