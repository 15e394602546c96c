#pragma once
// Makes this test process the KELO program of a computer, with every module's state fresh.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "support/Files.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <string>

namespace qor::test {

inline void BecomeKelo(const TempPrefix& computer) {
  computer.Activate();
  host::SetProgramName("KELO");
  ResetModules();
}

}  // namespace qor::test
