#include "StatusFixture.h"

#include "host/Prefix.h"
#include "support/Files.h"
#include "support/Wait.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>

using namespace qor;

namespace {

using test::ReadHostFile;
using test::WaitUntil;

const auto kDeadline = std::chrono::duration<double>(test::DeadlineSeconds());

}  // namespace

class SizeCheck : public test::StatusFixture {
 protected:
  void TearDown() override {
    ::unsetenv("QOR_MENDER_WAIT_SECONDS");
    StatusFixture::TearDown();
  }
  // Runs the size check on a thread of its own, as start-up would on its only one.
  std::future<void> StartCheck() { return std::async(std::launch::async, [] { status::LocateStatus(); }); }
  static bool Done(std::future<void>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // True when the check is still waiting after it has looked at STATUS as it stands now: the
  // look that may have begun before the caller's change, and one more.
  bool StillWaitingAfterACheck(std::future<void>& f) {
    const int seen = ui.checks;
    WaitUntil([&] { return ui.checks >= seen + 2 || Done(f); });
    return !Done(f);
  }
  void Finish(std::future<void>& f) {
    WriteStatus(1000, false);
    ASSERT_EQ(f.wait_for(kDeadline), std::future_status::ready);
  }
};

TEST_F(SizeCheck, ThresholdsAndTheMenderCondition) {
  struct Case {
    long long size;
    bool menderInstalled;
    bool repair;
  } cases[] = {{30720, true, false}, {30721, false, false}, {30721, true, true}};
  for (const auto& c : cases) {
    // Each case is a fresh start: STATUS files of one size written within one clock tick
    // share a stamp, and the store would rightly answer from its cache.
    databank::ResetForTests();
    status::ResetForTests();
    ui.warnings = 0;
    WriteStatus(c.size, true, c.menderInstalled);
    auto check = StartCheck();
    if (c.repair) {
      ASSERT_TRUE(WaitUntil([&] { return ui.warnings == 1; })) << c.size;
      EXPECT_EQ(ui.title, "QOR STATUS subsystem");
      EXPECT_EQ(ui.message,
                "The STATUS databank size has been determined to be too big (over 30k), which would otherwise "
                "cause this application to stop responding. \r\n\r\nThis application will now wait until the "
                "error is repaired and then resume loading.\r\n\r\nPress OK to begin.");
      EXPECT_TRUE(StillWaitingAfterACheck(check));
      Finish(check);
    } else {
      ASSERT_EQ(check.wait_for(kDeadline), std::future_status::ready) << c.size;
      EXPECT_EQ(ui.warnings, 0) << c.size;
    }
  }
}

TEST_F(SizeCheck, WaitEndsOnlyOnceStatusIsSmallEnoughAndMenderHasEnded) {
  WriteStatus(60000, true);
  auto check = StartCheck();
  ASSERT_TRUE(WaitUntil([&] { return ui.warnings == 1; }));
  WriteStatus(40000, true);
  EXPECT_TRUE(StillWaitingAfterACheck(check)) << "Mender still runs";
  WriteStatus(51200, false);
  EXPECT_TRUE(StillWaitingAfterACheck(check)) << "51200 bytes is still too big";
  WriteStatus(51199, false);
  EXPECT_EQ(check.wait_for(kDeadline), std::future_status::ready);
}

TEST_F(SizeCheck, SeesMenderEndEvenWhenStatusKeepsItsStamp) {
  ::setenv("QOR_MENDER_WAIT_SECONDS", "30", 1);
  WriteStatus(40000, true);
  auto check = StartCheck();
  ASSERT_TRUE(WaitUntil([&] { return ui.warnings == 1; }));
  ASSERT_TRUE(StillWaitingAfterACheck(check));
  // Mender marks its end in place within the clock tick of the version the check last read:
  // the same length and the same modification time.
  const std::string file = host::HostPath(kStatus);
  struct stat before{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  {
    std::string text = ReadHostFile(file);
    const size_t at = text.find("Mender running=Yes");
    ASSERT_NE(at, std::string::npos);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f << "Mender running=No ";
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(check.wait_for(kDeadline), std::future_status::ready);
}

TEST_F(SizeCheck, StartsMenderMinimizedAndGoesOnOnceItHasRepaired) {
  const std::string record = prefix.root() + "/args";
  ::setenv("FAKE_MENDER_ARGS", record.c_str(), 1);
  ::setenv("QOR_MENDER_WAIT_SECONDS", "60", 1);
  WriteStatus(40000, false);
  status::LocateStatus();
  ::unsetenv("FAKE_MENDER_ARGS");
  EXPECT_EQ(ui.warnings, 1);
  EXPECT_LT(host::Stat(kStatus)->size, 1000);
  EXPECT_FALSE(status::IsAppRunning(status::kMender));
  EXPECT_EQ(ReadHostFile(record), "--minimized\n");
}

TEST_F(SizeCheck, GivesUpAfterTheTimeOut) {
  cfp::StartCfpLog(true);
  ::setenv("QOR_MENDER_WAIT_SECONDS", "1", 1);
  WriteStatus(60000, true);
  auto check = StartCheck();
  ASSERT_EQ(check.wait_for(kDeadline), std::future_status::ready);
  EXPECT_NE(prefix.Read("C:\\QOR\\KELO\\CFP_use.log").find("| Gave up waiting for Mender to repair STATUS [C:\\QOR\\STATUS]"),
            std::string::npos);
}
