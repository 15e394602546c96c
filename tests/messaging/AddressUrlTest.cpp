/*
 * Tests the address and URL helpers on top of MessagingFixture. ParseUrl splits a URL into
 * protocol, computer and path, and MakeUrl builds the qor form that parses back to the same parts.
 * IsThisComputer decides from the Local ID in the STATUS file whether an address means this
 * computer, and InitOska reads the messaging directory from FileLoc.
 */
#include "MessagingFixture.h"

namespace qor::test {
namespace {

using AddressUrlTest = MessagingFixture;

TEST_F(AddressUrlTest, ParseUrlSplitsProtocolComputerAndPath) {
  struct Case {
    std::string url;
    messaging::UrlParts expected;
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
  // Each expected value lists protocol, computer and path, in that order.
  for (const Case& c : cases) EXPECT_EQ(messaging::ParseUrl(c.url), c.expected) << c.url;
}

TEST_F(AddressUrlTest, MakeUrlRoundTripsThroughParseUrl) {
  const std::string url = messaging::MakeUrl("10.0.0.7", "C:\\in\\report.txt");
  EXPECT_EQ(url, "qor://10.0.0.7/C:\\in\\report.txt");
  EXPECT_EQ(messaging::ParseUrl(url), (messaging::UrlParts{"qor", "10.0.0.7", "C:\\in\\report.txt"}));
}

TEST_F(AddressUrlTest, IsThisComputerTrimsAndIgnoresCase) {
  P().Write("C:\\TEMP\\STATUS", "Local ID=Node-A\r\n");
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Node-A", true},   {"  node-a  ", true}, {"NODE-A", true},  {"0.0.0.0", true},
      {" 0.0.0.0 ", true}, {"Node-B", false},   {"", false},       {"\tNode-A", false},
      {"Node-A\r\n", false},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(messaging::IsThisComputer(address), expected) << "[" << address << "]";
}

TEST_F(AddressUrlTest, EmptyAddressIsThisComputerOnlyWithoutLocalId) {
  // STATUS holds no Local ID, so only an empty or blank address means this computer.
  P().Write("C:\\TEMP\\STATUS", "Pulse=1000\r\n");
  EXPECT_TRUE(messaging::IsThisComputer(""));
  EXPECT_TRUE(messaging::IsThisComputer("   "));
  EXPECT_FALSE(messaging::IsThisComputer("10.0.0.7"));
}

TEST_F(AddressUrlTest, InitOskaReadsFileLocWithoutDefault) {
  // With the fixture's FileLoc, InitOska finds kOska as the messaging directory.
  messaging::InitOska();
  EXPECT_EQ(messaging::MessagingDirectory(), kOska);
  messaging::ResetForTests();
  databank::ResetForTests();
  // After both resets and with an empty FileLoc, InitOska finds no directory and writes no
  // OSKA_COMM key back.
  WriteFileLoc("");
  messaging::InitOska();
  EXPECT_EQ(messaging::MessagingDirectory(), "");
  EXPECT_EQ(databank::Query(databank::kFileLoc, "OSKA_COMM"), "") << "nothing is written back";
}

}  // namespace
}  // namespace qor::test
