/*
 * Checks how messaging::SendText turns a process name, a target and a text into a numbered entry
 * file in the directory named by FileLoc's OSKA_COMM key. Each test sends on the fixture's
 * computer and reads the file back with EntryBody, which drops the entry header and splits the
 * rest at CR LF. The cases cover the directive lines, the numbering, a missing directory and
 * refused line ends.
 */
#include "MessagingFixture.h"

namespace qor::test {
namespace {

using Lines = std::vector<std::string>;
using MessageFilesTest = MessagingFixture;

TEST_F(MessageFilesTest, SendTextWritesOneEntryLineByLine) {
  // The text goes out as passed and is closed by two CR LF. Its own trailing CR LF therefore
  // yields two empty pieces here, where "hi" below yields one.
  EXPECT_TRUE(messaging::SendText("KELO", "10.0.0.7", "fteAction Delete\r\nToPath C:\\x.txt\r\n"));
  EXPECT_EQ(EntryBody("C:\\oska\\1"),
            (Lines{"ToName 10.0.0.7", "FromFileLoc \"KELO interface\"", "fteAction Delete",
                   "ToPath C:\\x.txt", "", ""}));
}

TEST_F(MessageFilesTest, DirectiveLinesFollowProcessAndTarget) {
  struct Case {
    std::string process, target;
    Lines expected;
  };
  // An empty process drops the FromFileLoc line, and an empty target still leaves "ToName " with
  // nothing after the space.
  const std::vector<Case> cases = {
      {"KELO", "[DON'T]", {"FromFileLoc \"KELO interface\"", "hi", ""}},
      {"KELO", "[don't!]", {"FromFileLoc \"KELO interface\"", "hi", ""}},
      // Only the exact words exclude the name line; the target goes out as passed.
      {"KELO", " [don't]", {"ToName  [don't]", "FromFileLoc \"KELO interface\"", "hi", ""}},
      {"", "Node-B", {"ToName Node-B", "hi", ""}},
      {"", "", {"ToName ", "hi", ""}},
  };
  // Earlier files stay in the directory, so the k-th send takes number k.
  int n = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(messaging::SendText(c.process, c.target, "hi"));
    ++n;
    EXPECT_EQ(EntryBody("C:\\oska\\" + std::to_string(n)), c.expected)
        << "[" << c.process << "] [" << c.target << "]";
  }
}

// With 1 and 3 already there, the first send fills 2 and the next skips 3 to take 4.
TEST_F(MessageFilesTest, SendTextTakesTheFirstFreeNumber) {
  P().Write("C:\\oska\\1", "taken");
  P().Write("C:\\oska\\3", "taken");
  EXPECT_TRUE(messaging::SendText("KELO", "h", "a"));
  EXPECT_EQ(EntryBody("C:\\oska\\2"), (Lines{"ToName h", "FromFileLoc \"KELO interface\"", "a", ""}));
  EXPECT_TRUE(messaging::SendText("KELO", "h", "b"));
  EXPECT_EQ(EntryBody("C:\\oska\\4"), (Lines{"ToName h", "FromFileLoc \"KELO interface\"", "b", ""}));
  EXPECT_EQ(P().Read("C:\\oska\\3"), "taken");
  EXPECT_EQ(messaging::MessagingDirectory(), "C:\\oska\\") << "the directory keeps its backslash";
}

TEST_F(MessageFilesTest, WithoutMessagingDirectoryNothingIsWritten) {
  WriteFileLoc("");
  EXPECT_EQ(messaging::SendText("KELO", "h", "a").code(), host::Result::Code::Unavailable);
  EXPECT_FALSE(P().Has("C:\\QOR\\KELO\\1"));
  EXPECT_FALSE(P().Has("C:\\oska\\1"));
  // Later, once FileLoc names a directory, messages go there.
  WriteFileLoc(std::string("OSKA_COMM=") + kOska + "\r\n");
  EXPECT_TRUE(messaging::SendText("KELO", "h", "a"));
  EXPECT_TRUE(P().Has("C:\\oska\\1"));
}

TEST_F(MessageFilesTest, TargetWithALineEndIsNotSent) {
  EXPECT_EQ(messaging::SendText("KELO", "h\r\nfteAction Delete", "a").code(), host::Result::Code::Refused);
  EXPECT_EQ(messaging::SendText("KE\nLO", "h", "a").code(), host::Result::Code::Refused);
  EXPECT_FALSE(P().Has("C:\\oska\\1"));
}

}  // namespace
}  // namespace qor::test
