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
    db::InitDatabanks();
    log = db::ProgramDirectory() + "\\Database_IO.log";
  }
  std::string log;
};

TEST_F(IoLogTest, StartKeepsOnePreviousLogOrDeletesTheCurrentOne) {
  prefix.Write(log, "current");
  prefix.Write(log + ".x", "older");
  db::StartDatabankLog(true);
  EXPECT_TRUE(db::IoLogOn());
  EXPECT_FALSE(prefix.Has(log));
  EXPECT_EQ(prefix.Read(log + ".x"), "current");

  prefix.Write(log, "next");
  db::SetIoLog(false);
  db::StartDatabankLog(false);
  EXPECT_TRUE(db::IoLogOn());
  EXPECT_FALSE(prefix.Has(log));
  EXPECT_EQ(prefix.Read(log + ".x"), "current");
}

TEST_F(IoLogTest, LinesCarryDateTimeAndFractionAndEndWithCrLf) {
  db::WriteDatabankLog("first");
  db::WriteDatabankLog("second");
  const std::string text = prefix.Read(log);
  const std::regex line(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\| first\r\n\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\| second\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

}  // namespace
}  // namespace qor::test
