#include "cfp/CompanionLog.h"

#include "cfp/Cfp.h"
#include "host/Prefix.h"

#include <iostream>

namespace qor::cfp {

void CompanionLog::Write(const std::string& message) const {
  // Most lines carry what another computer wrote (a path, a reason, a name): one line each,
  // and nothing a terminal showing the log (or its echo) would take as a command.
  const std::string line = host::Printable(message);
  cfp::WriteLog(name_, line);
  if (echo_) std::cerr << name_ << ": " << line << "\n";
}

}  // namespace qor::cfp
