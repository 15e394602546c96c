#pragma once
// Makes this test process the KELO program of a computer, with every module's state fresh.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <fstream>
#include <sstream>
#include <string>

namespace qor::test {

inline void BecomeKelo(const TempPrefix& computer) {
  computer.Activate();
  host::SetProgramName("KELO");
  ResetModules();
}

// A whole host file, "" when missing (for logs and files other processes write).
inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qor::test
