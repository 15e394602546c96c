#pragma once
// Opens a file with the program the host associates with its type, without waiting for it.
// The path travels as one argument to the host's opener, never through a shell.
#include <string>
#include <vector>

namespace qor::windows {

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // True when the opener could be started.
  virtual bool Open(const std::string& hostPath) = 0;
};

class HostFileOpener : public FileOpener {
 public:
  // argvPrefix: the opener and its fixed arguments; default {"xdg-open"}.
  explicit HostFileOpener(std::vector<std::string> argvPrefix = {"xdg-open"});
  bool Open(const std::string& hostPath) override;

 private:
  std::vector<std::string> argv_;
};

}  // namespace qor::windows
