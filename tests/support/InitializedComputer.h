#pragma once
// A computer set up by `qor init --id HOST1` in a fresh prefix, inside this test process; the
// code under test then starts on it as a fresh process would.
#include "cfp/CompanionLog.h"
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "messaging/Messaging.h"
#include "setup/ComputerSetup.h"
#include "status/Status.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace qor::test {

class InitializedComputer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModules();
    setup::SetupOptions o;
    o.id = "HOST1";
    std::ostringstream out, err;
    ASSERT_EQ(setup::ComputerSetup::Run(o, out, err), 0) << err.str();
    ResetModules();  // the programs below start as fresh processes would
  }
  std::string FileLoc(const char* key) { return databank::Query(databank::kFileLoc, key); }
  // Queues an entry for the console.
  void Queue(const std::string& entry) {
    std::string path = FileLoc("QORC PO Input");
    EXPECT_TRUE(cfp::WriteEntry(path, entry));
  }

  TempPrefix p{"computer"};
  cfp::CompanionLog log{"TEST.log"};
};

}  // namespace qor::test
