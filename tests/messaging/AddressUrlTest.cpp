#include "MessagingFixture.h"

namespace qor::test {
namespace {

using AddressUrlTest = MessagingFixture;

TEST_F(AddressUrlTest, ParseUrlSplitsProtocolComputerAndPath) {
  struct Case {
    std::string url;
    msg::UrlParts expected;
  };
  const std::vector<Case> cases = {
      {"qor://10.0.0.7/C:\\data\\a.txt", {"qor", "10.0.0.7", "C:\\data\\a.txt"}},
      {"qor://10.0.0.7/", {"qor", "10.0.0.7", ""}},
      // No slash after the computer: the rest is the path on this computer.
      {"qor://10.0.0.7", {"qor", kThisComputer, "10.0.0.7"}},
      {"no colon here", {"", "", ""}},
      {"", {"", "", ""}},
      // A plain path is not a URL; callers decide before they parse.
      {"C:\\data\\a.txt", {"C", kThisComputer, ":\\data\\a.txt"}},
      // Only the first slash after the computer splits; nothing is trimmed.
      {"qor:// 10.0.0.7 /C:/x/y", {"qor", " 10.0.0.7 ", "C:/x/y"}},
      {"QOR://h/C:\\a", {"QOR", "h", "C:\\a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(msg::ParseUrl(c.url), c.expected) << c.url;
}

TEST_F(AddressUrlTest, MakeUrlRoundTripsThroughParseUrl) {
  const std::string url = msg::MakeUrl("10.0.0.7", "C:\\in\\report.txt");
  EXPECT_EQ(url, "qor://10.0.0.7/C:\\in\\report.txt");
  EXPECT_EQ(msg::ParseUrl(url), (msg::UrlParts{"qor", "10.0.0.7", "C:\\in\\report.txt"}));
}

TEST_F(AddressUrlTest, IsThisComputerTrimsAndIgnoresCase) {
  P().Write("C:\\TEMP\\STATUS", "Local ID=Node-A\r\n");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Node-A", true},   {"  node-a  ", true}, {"NODE-A", true},  {"0.0.0.0", true},
      {" 0.0.0.0 ", true}, {"Node-B", false},   {"", false},       {"\tNode-A", false},
      {"Node-A\r\n", false},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(msg::IsThisComputer(address), expected) << "[" << address << "]";
}

TEST_F(AddressUrlTest, EmptyAddressIsThisComputerOnlyWithoutLocalId) {
  P().Write("C:\\TEMP\\STATUS", "Pulse=1000\r\n");
  EXPECT_TRUE(msg::IsThisComputer(""));
  EXPECT_TRUE(msg::IsThisComputer("   "));
  EXPECT_FALSE(msg::IsThisComputer("10.0.0.7"));
}

TEST_F(AddressUrlTest, InitOskaReadsFileLocWithoutDefault) {
  msg::InitOska();
  EXPECT_EQ(msg::MessagingDirectory(), kOska);
  msg::ResetForTests();
  db::ResetForTests();
  WriteFileLoc("");
  msg::InitOska();
  EXPECT_EQ(msg::MessagingDirectory(), "");
  EXPECT_EQ(db::Query(db::kFileLoc, "OSKA_COMM"), "") << "nothing is written back";
}

}  // namespace
}  // namespace qor::test
