#pragma once
// A fresh computer with fresh module state for every interface-file test.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

namespace qor::test {

class CfpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetProgramName("KELO");
    ResetModules();
  }
  std::string LogText() const { return prefix.Read("C:\\QOR\\KELO\\CFP_use.log"); }

  TempPrefix prefix{"cfp"};
};

}  // namespace qor::test
