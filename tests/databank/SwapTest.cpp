// Swap files: their names, the wait, and the recovery of a writer that died mid-rewrite.
#include "DatabankFixture.h"

#include "host/Prefix.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qor::test {
namespace {

using namespace qor;

class SwapTest : public DatabankFixture {
 protected:
  void SetUp() override {
    DatabankFixture::SetUp();
    ::setenv("QOR_SWAP_TIMEOUT_MS", "150", 1);
    databank::InitDatabanks();
    temp = databank::TemporaryDirectory();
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
  databank::SetIoLog(true);
  ClearLog();
  EXPECT_EQ(databank::AllocateSwap("C:\\FileLoc"), temp + "\\DSP.Root.FileLoc.TMP");
  EXPECT_EQ(databank::AllocateSwap("C:\\data\\BANK"), temp + "\\DSP.data.Bank.TMP");
  EXPECT_EQ(databank::AllocateSwap("C:\\Data\\Missing"), temp + "\\DSP.Data..TMP");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Database [C:\\FileLoc] ==>> allocated swap [" + temp + "\\DSP.Root.FileLoc.TMP]");
}

TEST_F(SwapTest, ALeftOverSwapFileIsRemovedAndNeverCopiedBack) {
  // A writer killed before its rename leaves a swap file whose content never took effect: it
  // may hold an entry removed since, or an older value.
  // The writer's swap file lies in the temporary folder, or beside the databank when that
  // folder is on another file system.
  const std::string swap = prefix.TempOnOtherFileSystem() ? "C:\\Data\\.DSP.Data.Bank.TMP" : temp + "\\DSP.Data.Bank.TMP";
  prefix.Write(bank, "A=1\r\nB=2\r\n");
  prefix.Write(swap, "A=0\r\nB=2\r\nRemoved=yes\r\n");
  EXPECT_TRUE(databank::Set(bank, "C", "3"));
  EXPECT_EQ(prefix.Read(bank), "A=1\r\nB=2\r\nC=3\r\n");
  EXPECT_FALSE(prefix.Has(swap));
  // The log is off, but the removal of a left-over swap file is written all the same.
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "!!! Swap conflict [" + swap + "] TIMEOUT. File removed.");
}

TEST_F(SwapTest, AWriterWaitsForAnotherProgramsLockLogsEachSecondAndGivesUpAfterTheTimeOut) {
  ::setenv("QOR_SWAP_TIMEOUT_MS", "2200", 1);
  prefix.Write(bank, "A=1\r\nB=2\r\n");
  // Another program writing the databank: its lock is a flock on the file.
  const int other = ::open(prefix.Host(bank).c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  databank::SetIoLog(true);
  ClearLog();
  const host::Result r = databank::RemoveEntry(bank, "A");
  EXPECT_EQ(r.code(), host::Result::Code::Busy) << r.reason();
  EXPECT_EQ(prefix.Read(bank), "A=1\r\nB=2\r\n");
  int waiting = 0, timeouts = 0;
  for (const auto& l : LogMessages()) {
    waiting += l == "!!! Swap conflict [" + temp + "\\DSP.Data.Bank.TMP] Waiting...";
    timeouts += l == "!!! Swap conflict [" + temp + "\\DSP.Data.Bank.TMP] TIMEOUT. Write given up.";
  }
  EXPECT_GE(waiting, 2);
  EXPECT_LE(waiting, 4);
  EXPECT_EQ(timeouts, 1);

  // Released while the next writer waits: it goes on at once.
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(other);
  });
  EXPECT_TRUE(databank::RemoveEntry(bank, "A"));
  release.join();
  EXPECT_EQ(prefix.Read(bank), "B=2\r\n");
}

TEST_F(SwapTest, RewritesGoBesideTheDatabankWhenTheTemporaryFolderCannotReachIt) {
  // Cases: another file system (a tmpfs drive), a folder in the way of the swap path, and a
  // temporary folder that went away. Each rewrite works, and nothing is left behind.
  const std::string shm = "/dev/shm/kelo-swaptest-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(shm.c_str(), 0755), 0);
  ASSERT_TRUE(host::SetDrive('S', shm));
  const std::string other = "S:\\Bank";
  for (const std::string& name : {other, bank}) {
    SCOPED_TRACE(name);
    if (name == bank) {
      ASSERT_TRUE(host::MakeDirectories(temp + "\\DSP.Data.Bank.TMP\\in-the-way"));
    }
    prefix.Write(name, "A=1\r\nName=abc\r\nFile1=x\r\n");
    ::chmod(prefix.Host(name).c_str(), 0640);
    EXPECT_TRUE(databank::Set(name, "Name", "a-longer-value"));
    EXPECT_TRUE(databank::RemoveEntry(name, "A"));
    EXPECT_TRUE(databank::RemoveAllSerials(name, "File"));
    EXPECT_EQ(prefix.Read(name), "Name=a-longer-value\r\n");
    struct stat st{};
    ASSERT_EQ(::stat(prefix.Host(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // a rewrite keeps the mode
    auto left = host::List(std::string(host::DirectoryPart(name)));
    ASSERT_TRUE(left);
    for (const auto& e : *left) EXPECT_EQ(e.name.find("DSP."), std::string::npos) << e.name;
  }
  ASSERT_TRUE(host::RemoveDirectory(temp + "\\DSP.Data.Bank.TMP\\in-the-way"));
  ASSERT_TRUE(host::RemoveDirectory(temp + "\\DSP.Data.Bank.TMP"));
  ASSERT_TRUE(host::RemoveDirectory(temp));
  EXPECT_TRUE(databank::Set(bank, "Name", "a-value-longer-still"));
  EXPECT_EQ(prefix.Read(bank), "Name=a-value-longer-still\r\n");
  ASSERT_TRUE(host::MakeDirectories(temp));
  std::filesystem::remove_all(shm);
}

TEST_F(SwapTest, ReadOnlyDatabanksAreNeverWritten) {
  prefix.Write(bank, "A=1\r\nName=abc\r\n");
  ASSERT_EQ(::chmod(prefix.Host(bank).c_str(), 0444), 0);
  for (const char* value : {"xyz", "longer", "", "new"}) {
    SCOPED_TRACE(value);
    const host::Result r = databank::Set(bank, value[0] == 'n' ? "New" : "Name", value);
    EXPECT_EQ(r.code(), host::Result::Code::Unavailable);
    EXPECT_NE(r.reason().find("read-only"), std::string::npos) << r.reason();
  }
  EXPECT_EQ(prefix.Read(bank), "A=1\r\nName=abc\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(prefix.Host(bank).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
}  // namespace qor::test
