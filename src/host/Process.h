#pragma once
// Starting programs: always from an argument vector, never through a shell.
#include <string>
#include <vector>

namespace qor::host {

// Starts argv[0] with the arguments that follow, without waiting for it; the child is reaped
// in the background so that none lingers as a zombie. searchPath: look argv[0] up in PATH
// (for host tools such as the desktop's opener) instead of taking it as a path.
// False when the program could not be started.
bool StartDetached(const std::vector<std::string>& argv, bool searchPath);

}  // namespace qor::host
