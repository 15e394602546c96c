/*
 * Runs the configured opener, detached, with the path as its last argument. An empty command or
 * empty path starts nothing and returns false.
 */
#include "windows/HostFileOpener.h"

#include "host/Process.h"

namespace qor::windows {

HostFileOpener::HostFileOpener(std::vector<std::string> argvPrefix) : argv_(std::move(argvPrefix)) {}

bool HostFileOpener::Open(const std::string& hostPath) {
  if (argv_.empty() || hostPath.empty()) return false;
  std::vector<std::string> args = argv_;
  args.push_back(hostPath);
  return host::StartDetached(args, true);
}

}  // namespace qor::windows
