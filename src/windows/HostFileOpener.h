#pragma once
// The host's opener (xdg-open): the path travels as one argument, never through a shell.
#include "windows/FileOpener.h"

#include <string>
#include <vector>

namespace qor::windows {

class HostFileOpener : public FileOpener {
 public:
  // argvPrefix: the opener and its fixed arguments; default {"xdg-open"}.
  explicit HostFileOpener(std::vector<std::string> argvPrefix = {"xdg-open"});
  bool Open(const std::string& hostPath) override;

 private:
  std::vector<std::string> argv_;
};

}  // namespace qor::windows
