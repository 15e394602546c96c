/*
 * Tests the interface log. WriteLog puts one time-stamped line into a log file under the program
 * directory. StartCfpLog rotates or discards the current log and switches logging on or off.
 * WriteEntry leaves a log line only while that switch is on. Each test starts from the fixture's
 * fresh module state, and the name-resolution loop calls ResetForTests after each change of
 * QOR_PROGRAM_DIR.
 */
#include "CfpFixture.h"

#include "host/FileOps.h"

#include <cstdlib>
#include <regex>

using namespace qor;

namespace {
// A stamp is two, two and four digits, a time with an optional fraction, then a bar and a space.
const std::regex kLine(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\| )");

// True only if the text is exactly one stamped line. match_continuous anchors the stamp at
// position 0, and the rest must equal the message plus CR LF, so a second line fails.
bool IsLogLine(const std::string& text, const std::string& message) {
  std::smatch m;
  return std::regex_search(text, m, kLine, std::regex_constants::match_continuous) &&
         text.substr(m.length()) == message + "\r\n";
}
}  // namespace

class CfpLog : public test::CfpFixture {};

TEST_F(CfpLog, WritesOneStampedLineInTheProgramDirectory) {
  cfp::WriteLog("CFP_use.log", "x");
  EXPECT_TRUE(IsLogLine(LogText(), "x")) << LogText();
  cfp::WriteLog("CFP_use.log", "");
  EXPECT_TRUE(LogText().ends_with("| \r\n"));  // the separator line
}

TEST_F(CfpLog, LogNamesResolveAsTheFamilyExpects) {
  struct Case {
    const char* programDir;
    const char* name;
    const char* file;
  } cases[] = {
      {"C:\\QOR\\KELO", "Trace", "C:\\QOR\\KELO\\Trace.log"},
      {"C:\\app.d", "Trace", "C:\\app.d\\Trace"},  // the dot of the directory counts
      {"C:\\QOR\\KELO", "C:\\logs\\a.txt", "C:\\logs\\a.txt"},
  };
  // In these cases a bare name gets ".log" only when the directory name has no dot, and a full
  // path is used as given.
  for (const auto& c : cases) {
    ::setenv("QOR_PROGRAM_DIR", c.programDir, 1);
    cfp::ResetForTests();
    (void)host::MakeDirectories("C:\\logs");
    cfp::WriteLog(c.name, "m");
    EXPECT_TRUE(IsLogLine(prefix.Read(c.file), "m")) << c.name << " in " << c.programDir;
  }
  ::unsetenv("QOR_PROGRAM_DIR");
}

TEST_F(CfpLog, StartKeepsOnePreviousLogOrDiscardsTheCurrent) {
  const char* log = "C:\\QOR\\KELO\\CFP_use.log";
  const char* previous = "C:\\QOR\\KELO\\CFP_use.log.x";
  prefix.Write(log, "now");
  prefix.Write(previous, "old");
  // With true, the current log replaces the ".x" copy and logging turns on; with false, the
  // current log is deleted and the ".x" copy stays.
  cfp::StartCfpLog(true);
  EXPECT_FALSE(prefix.Has(log));
  EXPECT_EQ(prefix.Read(previous), "now");
  EXPECT_TRUE(cfp::CfpLogOn());

  prefix.Write(log, "again");
  cfp::StartCfpLog(false);
  EXPECT_FALSE(prefix.Has(log));
  EXPECT_EQ(prefix.Read(previous), "now");
}

TEST_F(CfpLog, NothingIsLoggedWhileTheSwitchIsOff) {
  std::string path = "C:\\q.POF";
  // Writing succeeds while logging is off but creates no log file.
  EXPECT_TRUE(cfp::WriteEntry(path, "x"));
  EXPECT_FALSE(prefix.Has("C:\\QOR\\KELO\\CFP_use.log"));
  cfp::StartCfpLog(true);
  EXPECT_TRUE(cfp::WriteEntry(path, "y"));
  EXPECT_NE(LogText().find("Wrote down (C:\\q.POF, 1):\r\n --- Entry by CFP Default on "), std::string::npos);
}
