#pragma once
// A companion program's own log (<NAME>.log in its program directory), in the family's log-line
// form. Requests that fail are written here with their reason; --verbose mirrors it to stderr.
#include <string>

namespace qor::cfp {

class CompanionLog {
 public:
  explicit CompanionLog(std::string logName) : name_(std::move(logName)) {}
  void Write(const std::string& message) const;
  void SetEcho(bool on) { echo_ = on; }

 private:
  std::string name_;
  bool echo_ = false;
};

}  // namespace qor::cfp
