#pragma once
// Descriptor-level helpers shared inside the host layer.
#include <string_view>

namespace qor::host::detail {

// Writes every byte, resuming after short writes and interrupted calls.
bool WriteAllFd(int fd, std::string_view bytes);

}  // namespace qor::host::detail
