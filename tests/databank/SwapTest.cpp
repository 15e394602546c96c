// Swap files: their names, the wait, and the recovery of a writer that died mid-rewrite.
#include "DatabankFixture.h"

#include <cstdlib>

namespace qor::test {
namespace {

using namespace qor;

class SwapTest : public DatabankFixture {
 protected:
  void SetUp() override {
    DatabankFixture::SetUp();
    ::setenv("QOR_SWAP_TIMEOUT_MS", "150", 1);
    db::InitDatabanks();
    temp = db::TemporaryDirectory();
  }
  void TearDown() override {
    ::unsetenv("QOR_SWAP_TIMEOUT_MS");
    DatabankFixture::TearDown();
  }
  std::string temp;
};

TEST_F(SwapTest, SwapNamesFollowTheFolderAndTheFileNameOnDisk) {
  prefix.Write(bank, "A=1\r\n");
  prefix.Write("C:\\FileLoc", prefix.Read("C:\\FileLoc"));
  db::SetIoLog(true);
  ClearLog();
  EXPECT_EQ(db::AllocateSwap("C:\\FileLoc"), temp + "\\DSP.Root.FileLoc.TMP");
  EXPECT_EQ(db::AllocateSwap("C:\\data\\BANK"), temp + "\\DSP.data.Bank.TMP");
  EXPECT_EQ(db::AllocateSwap("C:\\Data\\Missing"), temp + "\\DSP.Data..TMP");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Database [C:\\FileLoc] ==>> allocated swap [" + temp + "\\DSP.Root.FileLoc.TMP]");
}

TEST_F(SwapTest, StaleSwapOfAMissingDatabankIsRenamedBack) {
  prefix.Write(temp + "\\DSP.Data.Bank.TMP", "A=1\r\nB=2\r\n");
  (void)db::Set(bank, "C", "3");
  EXPECT_EQ(prefix.Read(bank), "A=1\r\nB=2\r\nC=3\r\n");
  EXPECT_FALSE(prefix.Has(temp + "\\DSP.Data.Bank.TMP"));
  // The log is off, but the time-out is always written.
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "!!! Swap conflict [" + temp + "\\DSP.Data.Bank.TMP] TIMEOUT. File removed.");
}

TEST_F(SwapTest, StaleSwapBesideAPartialDatabankGivesBackTheMissingEntries) {
  prefix.Write(bank, "Title\r\nA=1\r\n");
  prefix.Write(temp + "\\DSP.Data.Bank.TMP", "Title\r\nA=0\r\nB=2\r\nC=\r\nb=dup\r\nD=4\r\n");
  (void)db::Set(bank, "E", "5");
  EXPECT_EQ(prefix.Read(bank), "Title\r\nA=1\r\nB=2\r\nD=4\r\nE=5\r\n");
  EXPECT_FALSE(prefix.Has(temp + "\\DSP.Data.Bank.TMP"));
}

TEST_F(SwapTest, WriteNeverDecidesFromAHalfRewrittenFile) {
  // A rewrite died after copying A: Name is only in the swap file. The write waits for the
  // swap file, recovers Name and then overwrites it instead of appending a second Name.
  prefix.Write(bank, "A=1\r\n");
  prefix.Write(temp + "\\DSP.Data.Bank.TMP", "A=1\r\nName=abc\r\n");
  (void)db::Set(bank, "Name", "xyz");
  EXPECT_EQ(prefix.Read(bank), "A=1\r\nName=xyz\r\n");
  EXPECT_FALSE(prefix.Has(temp + "\\DSP.Data.Bank.TMP"));
}

TEST_F(SwapTest, RewriteThatCannotTakeTheLockGivesUpWithoutADuplicate) {
  prefix.Write(bank, "A=1\r\nName=abc\r\n");
  ASSERT_TRUE(host::MakeDirectories(temp + "\\DSP.Data.Bank.TMP\\in-the-way"));
  db::SetIoLog(true);
  ClearLog();
  (void)db::Set(bank, "Name", "longer");
  EXPECT_EQ(prefix.Read(bank), "A=1\r\nName=abc\r\n");
  EXPECT_EQ(db::Query(bank, "Name"), "abc");  // read from the file, not from a write cache
  auto log = LogMessages();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], " Methods: Overwriting existant. Doesn't fit in or is empty (using standard method). "
                                     "Rename to swap failed, nothing written. ");
}

TEST_F(SwapTest, RewriteWithoutAUsableTemporaryFolderGivesUpInsteadOfWaitingForever) {
  // The folder went away after start, or the locator names a drive this computer lacks: no
  // swap file can ever be made, so the rewrite must end, leaving the databank as it was.
  for (const bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "folder removed" : "drive missing");
    db::ResetForTests();
    if (removed) {
      db::InitDatabanks();
      ASSERT_TRUE(host::RemoveDirectory(db::TemporaryDirectory()));
    } else {
      prefix.Write("C:\\FileLoc", "Temporary path=Q:\\Nowhere\r\n");
      db::InitDatabanks();
      ASSERT_EQ(db::TemporaryDirectory(), "Q:\\Nowhere");
    }
    prefix.Write(bank, "A=1\r\nName=abc\r\n");
    (void)db::Set(bank, "Name", "longer");
    (void)db::RemoveAllSerials(bank, "A");
    EXPECT_EQ(prefix.Read(bank), "A=1\r\nName=abc\r\n");
    if (removed) {
      ASSERT_TRUE(host::MakeDirectories(temp));
    }
  }
}

TEST_F(SwapTest, RewriteWaitsOutAStaleSwapAndLogsEachSecond) {
  ::setenv("QOR_SWAP_TIMEOUT_MS", "2200", 1);
  prefix.Write(bank, "A=1\r\nB=2\r\n");
  prefix.Write(temp + "\\DSP.Data.Bank.TMP", "A=1\r\nB=2\r\n");
  db::SetIoLog(true);
  ClearLog();
  (void)db::RemoveEntry(bank, "A");
  EXPECT_EQ(prefix.Read(bank), "B=2\r\n");
  int waiting = 0, timeouts = 0;
  for (const auto& l : LogMessages()) {
    waiting += l == "!!! Swap conflict [" + temp + "\\DSP.Data.Bank.TMP] Waiting...";
    timeouts += l.find("TIMEOUT. File removed.") != std::string::npos;
  }
  EXPECT_GE(waiting, 2);
  EXPECT_LE(waiting, 4);
  EXPECT_EQ(timeouts, 1);
}

}  // namespace
}  // namespace qor::test
