#pragma once
// Opens a file with the program the host associates with its type, without waiting for it.
#include <string>

namespace qor::windows {

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // True when the opener could be started.
  virtual bool Open(const std::string& hostPath) = 0;
};

}  // namespace qor::windows
