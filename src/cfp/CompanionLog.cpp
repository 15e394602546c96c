#include "cfp/CompanionLog.h"

#include "cfp/Cfp.h"

#include <iostream>

namespace qor::cfp {

void CompanionLog::Write(const std::string& message) const {
  cfp::WriteLog(name_, message);
  if (echo_) std::cerr << name_ << ": " << message << "\n";
}

}  // namespace qor::cfp
