// The lock file that excludes other computers from a databank on a network share: who holds
// it, and when one left behind counts as stale.
#include "databank/LockFile.h"
#include "host/Clock.h"
#include "support/Files.h"
#include "support/TempPrefix.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qor;
using databank::LockFile;

namespace {

// Field n (0-based) of a lock file's line replaced.
std::string WithField(const std::string& line, int n, const std::string& value) {
  std::istringstream in(line);
  std::vector<std::string> f;
  for (std::string w; in >> w;) f.push_back(w);
  f.at(static_cast<std::size_t>(n)) = value;
  std::string out;
  for (const auto& w : f) out += (out.empty() ? "" : " ") + w;
  return out + "\n";
}

pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace

TEST(LockFile, OneHolderAtATimeAndOnlyItsOwnFileIsRemoved) {
  test::TempPrefix p("lockfile");
  const std::string db = p.MakeHostDir("share") + "/DB";
  LockFile first(db), second(db);
  ASSERT_TRUE(first.TryTake());
  EXPECT_FALSE(second.TryTake());
  EXPECT_TRUE(second.problem().empty()) << second.problem();
  const std::string held = test::ReadHostFile(first.path());
  EXPECT_EQ(held.rfind("QOR LOCK ", 0), 0u) << held;
  // A live holder of this machine is never stale, however old its beat.
  EXPECT_FALSE(LockFile::IsStale(held, 3600));
  first.Release();
  EXPECT_FALSE(std::filesystem::exists(first.path()));
  ASSERT_TRUE(second.TryTake());
  second.Release();
}

TEST(LockFile, ALockLeftBehindIsStaleOnlyWhenItsHolderIsSurelyGone) {
  test::TempPrefix p("lockfile");
  const std::string db = p.MakeHostDir("share") + "/DB";
  LockFile live(db);
  ASSERT_TRUE(live.TryTake());
  const std::string line = test::ReadHostFile(live.path());
  live.Release();
  // Fields: QOR LOCK machine host pid start beat token.
  const std::string nowMs = std::to_string(host::EpochMilliseconds());
  const std::string oldMs = std::to_string(host::EpochMilliseconds() - (LockFile::kStaleSeconds + 5) * 1000LL);
  struct Case {
    const char* what;
    std::string text;
    long long age;
    bool stale;
  } cases[] = {
      {"this machine, holder gone", WithField(line, 4, std::to_string(DeadPid())), 0, true},
      {"this machine, number reused by another process", WithField(line, 5, "1"), 0, true},
      {"another machine, beating", WithField(WithField(line, 2, "other-boot/pid:[1]"), 6, nowMs), 0, false},
      {"another machine, silent too long", WithField(WithField(line, 2, "other-boot/pid:[1]"), 6, oldMs), 0, true},
      {"made, not written yet", "", 2, false},
      {"never written", "", LockFile::kStaleSeconds + 1, true},
      {"not a lock line, fresh", "garbage\n", 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(LockFile::IsStale(c.text, c.age), c.stale) << c.what << ": " << c.text;

  // A stale one is moved out of the way by the next taker; a live one stays.
  std::ofstream(LockFile(db).path()) << WithField(line, 4, std::to_string(DeadPid()));
  LockFile next(db);
  EXPECT_FALSE(next.TryTake());  // judged stale and removed
  ASSERT_TRUE(next.TryTake());
  EXPECT_NE(test::ReadHostFile(next.path()), line);
  next.Release();
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(db).parent_path()));
}
