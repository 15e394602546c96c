// The I/O log file: its rotation at start and its line format.
#include "DatabankFixture.h"

#include <regex>

namespace qor::test {
namespace {

using namespace qor;

class IoLogTest : public DatabankFixture {
 protected:
  void SetUp() override {
    DatabankFixture::SetUp();
    // Initialisation sets ProgramDirectory, and the log path is built from it.
    databank::InitDatabanks();
    log = databank::ProgramDirectory() + "\\Database_IO.log";
  }
  std::string log;
};

TEST_F(IoLogTest, StartKeepsOnePreviousLogOrDeletesTheCurrentOne) {
  prefix.Write(log, "current");
  prefix.Write(log + ".x", "older");
  // Passing true keeps one previous log: the current log replaces ".x" and the older copy is
  // dropped.
  databank::StartDatabankLog(true);
  EXPECT_TRUE(databank::IoLogOn());
  EXPECT_FALSE(prefix.Has(log));
  EXPECT_EQ(prefix.Read(log + ".x"), "current");

  prefix.Write(log, "next");
  // Logging is switched off first, so the check that follows shows StartDatabankLog switching it
  // on again.
  databank::SetIoLog(false);
  // Passing false deletes the current log and leaves ".x" as it was.
  databank::StartDatabankLog(false);
  EXPECT_TRUE(databank::IoLogOn());
  EXPECT_FALSE(prefix.Has(log));
  EXPECT_EQ(prefix.Read(log + ".x"), "current");
}

TEST_F(IoLogTest, LinesCarryDateTimeAndFractionAndEndWithCrLf) {
  databank::WriteDatabankLog("first");
  databank::WriteDatabankLog("second");
  const std::string text = prefix.Read(log);
  // Each line is date, time, an optional fraction of a second, "| ", the message and CR LF.
  const std::regex line(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\| first\r\n\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\| second\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

}  // namespace
}  // namespace qor::test
