#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "shell/Startup.h"
#include "status/Status.h"
#include "support/KeloComputer.h"

#include <gtest/gtest.h>

using namespace qor;

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { test::BecomeKelo(p); }
  test::TempPrefix p{"startup"};
};

}  // namespace

TEST_F(Startup, FirstStartCreatesTheDataBankListAndCollection1AndSecondStartOnlyReads) {
  shell::EnsureDataBankList();
  const std::string dir = host::ProgramDir();
  const std::string list = dir + "\\DataBanks.loc";
  EXPECT_EQ(db::Query(db::kFileLoc, "KELO databanks"), list);
  EXPECT_EQ(db::Query(list, "Collection1"), dir + "\\Collection1");
  EXPECT_FALSE(db::Query(list, "INTERNAL FLAG").empty());
  EXPECT_FALSE(db::Query(dir + "\\Collection1", "INTERNAL FLAG").empty());

  const auto before = host::ReadWhole(list);
  const auto fileLocBefore = host::ReadWhole(db::kFileLoc);
  db::ResetForTests();
  shell::EnsureDataBankList();
  EXPECT_EQ(host::ReadWhole(list), before);
  EXPECT_EQ(host::ReadWhole(db::kFileLoc), fileLocBefore);
}

TEST_F(Startup, LoadRegistersAndUnloadUnregisters) {
  shell::LoadWithoutWindows();
  EXPECT_TRUE(status::IsAppRunning("KELO"));
  EXPECT_EQ(db::Query(status::StatusPath(), "KELO ID"), "Kelodesk for QOR v208");
  EXPECT_FALSE(db::Query(status::StatusPath(), "KELO Author").empty());
  shell::Unload();
  EXPECT_FALSE(status::IsAppRunning("KELO"));
}
