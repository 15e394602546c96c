/*
 * Sends each message to the log name_ and, with echo_ set, to stderr too.
 */
#include "companions/CompanionLog.h"

#include "cfp/Cfp.h"

#include <iostream>

namespace qor::companions {

void CompanionLog::Write(const std::string& message) const {
  cfp::WriteLog(name_, message);
  if (echo_) std::cerr << name_ << ": " << message << "\n";
}

}  // namespace qor::companions
