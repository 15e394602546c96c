/*
 * Tests program start-up. EnsureDataBankList makes DataBanks.loc in the program folder, records it
 * in FileLoc, registers a Collection1 databank, and marks both files with an INTERNAL FLAG. A
 * second start must rewrite neither the list nor FileLoc. LoadWithoutWindows registers KELO in
 * STATUS with its ID and author, and Unload removes that registration.
 */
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
  EXPECT_EQ(databank::Query(databank::kFileLoc, "KELO databanks"), list);
  EXPECT_EQ(databank::Query(list, "Collection1"), dir + "\\Collection1");
  EXPECT_FALSE(databank::Query(list, "INTERNAL FLAG").empty());
  EXPECT_FALSE(databank::Query(dir + "\\Collection1", "INTERNAL FLAG").empty());

  const auto before = host::ReadWhole(list);
  const auto fileLocBefore = host::ReadWhole(databank::kFileLoc);
  // Resets the databank module between the two calls so that the second start reads the files
  // again.
  databank::ResetForTests();
  shell::EnsureDataBankList();
  // Byte-for-byte equality shows the second start wrote nothing.
  EXPECT_EQ(host::ReadWhole(list), before);
  EXPECT_EQ(host::ReadWhole(databank::kFileLoc), fileLocBefore);
}

TEST_F(Startup, LoadRegistersAndUnloadUnregisters) {
  shell::LoadWithoutWindows();
  EXPECT_TRUE(status::IsAppRunning("KELO"));
  // The ID stored in STATUS is the same text as the main window's caption.
  EXPECT_EQ(databank::Query(status::StatusPath(), "KELO ID"), "Kelodesk for QOR v208");
  EXPECT_FALSE(databank::Query(status::StatusPath(), "KELO Author").empty());
  shell::Unload();
  EXPECT_FALSE(status::IsAppRunning("KELO"));
}
