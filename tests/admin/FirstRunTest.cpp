// What a user meets on the first runs: programs that say the computer is not set up, the
// default computer announced when it is made, and `qor init`'s share and drive checks.
#include "admin/ProgramRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qor;
using test::RunProgram;

namespace {

class FirstRun : public ::testing::Test {
 protected:
  test::TempPrefix p{"first-run"};
  std::string fresh = p.root() + "/never-set-up";  // a computer nobody ran `qor init` on
  test::ProgramRun Run(const std::vector<std::string>& args, const std::string& prefix) {
    return RunProgram(args, {{"QOR_PREFIX", prefix}});
  }
};

}  // namespace

TEST_F(FirstRun, ProgramsOnAComputerThatIsNotSetUpSayHowToSetItUp) {
  const std::vector<std::vector<std::string>> calls = {
      {"qorc", "--once"},
      {"oska", "--once"},
      {"kelodesk", "--serve"},
      {"qor", "send-console", "B", "KELO: Access please"},
      {"qor", "receive", "KELO"},
      {"qor", "transfer", "delete", "KELO", "B", "C:\\x", "1"},
      {"qor", "nodes"},
  };
  for (const auto& args : calls) {
    const test::ProgramRun r = Run(args, fresh);
    EXPECT_EQ(r.exitCode, 1) << args[0] << " " << args[1];
    EXPECT_EQ(test::LineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("is not set up"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("qor init --id"), std::string::npos) << r.err;
  }
  // Refusing made nothing: the computer is still as the user left it.
  EXPECT_FALSE(fs::exists(fresh));
  // The same programs go ahead on a computer that is set up.
  ASSERT_EQ(Run({"qor", "init", "--id", "A"}, fresh).exitCode, 0);
  const test::ProgramRun r = Run({"qorc", "--once"}, fresh);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(FirstRun, TheDefaultComputerIsAnnouncedOnceWhenItIsMade) {
  const std::string home = p.MakeHostDir("home");
  const auto run = [&] { return RunProgram({"qor", "path", "C:\\"}, {{"HOME", home}}); };
  const test::ProgramRun first = run();
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.err.find("QOR_PREFIX is not set"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find(home + "/.qor"), std::string::npos) << first.err;
  EXPECT_EQ(test::LineCount(first.err), 1);
  EXPECT_TRUE(fs::is_directory(home + "/.qor/dosdevices"));
  EXPECT_EQ(run().err, "");
  // Naming the computer says nothing, even when it is made afresh.
  EXPECT_EQ(Run({"qor", "path", "C:\\"}, p.root() + "/named").err, "");
}

TEST_F(FirstRun, InitMakesTheShareForItsGroupAndRefusesAMissingDriveFolder) {
  const std::string share = p.root() + "/new-share";
  const test::ProgramRun made = Run({"qor", "init", "--id", "A", "--cluster", share}, fresh);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  struct stat st{};
  ASSERT_EQ(::stat(share.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_NE(made.out.find("mode 2770"), std::string::npos) << made.out;

  // A share that exists keeps the mode its owner gave it.
  const std::string own = p.MakeHostDir("own-share");
  fs::permissions(own, fs::perms(0750), fs::perm_options::replace);
  ASSERT_EQ(Run({"qor", "init", "--id", "B", "--cluster", own}, p.root() + "/b").exitCode, 0);
  EXPECT_EQ(fs::status(own).permissions(), fs::perms(0750));

  const std::string missing = p.root() + "/no-such-data";
  const test::ProgramRun refused = Run({"qor", "init", "--id", "C", "--drive", "D=" + missing}, p.root() + "/c");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(test::LineCount(refused.err), 1) << refused.err;
  EXPECT_NE(refused.err.find("no such folder"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(p.root() + "/c/drive_c/FileLoc"));
}
