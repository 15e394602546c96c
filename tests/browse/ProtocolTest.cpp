#include "browse/Protocol.h"

#include <gtest/gtest.h>

using namespace qor::browse;

TEST(Protocol, CommandWordIsTrimmedUpperCasedTextBeforeTheFirstComma) {
  struct Case { const char* received; const char* word; const char* parameter; };
  const Case cases[] = {
      {"Access please", "ACCESS PLEASE", ""},
      {"  aCCess PLEASE  ", "ACCESS PLEASE", ""},
      {" access please , anything, more", "ACCESS PLEASE", " anything, more"},
      {"Access  please", "ACCESS  PLEASE", ""},  // two blanks inside: no command of ours
      {" Directory, C:\\a,b ", "DIRECTORY", " C:\\a,b "},
      {"File list,", "FILE LIST", ""},
      {"hello\r\n", "HELLO\r\n", ""},  // CR LF is not trimmed
      {"!,x", "!", "x"},
  };
  for (const auto& c : cases) {
    const Command cmd = ParseCommand(c.received);
    EXPECT_EQ(cmd.word, c.word) << c.received;
    EXPECT_EQ(cmd.parameter, c.parameter) << c.received;
  }
}

TEST(Protocol, ListEntriesEndAtEachCommaAndTrailingTextIsNoEntry) {
  EXPECT_EQ(SplitEntries("c:,d:,"), (std::vector<std::string>{"c:", "d:"}));
  EXPECT_EQ(SplitEntries("c:,d:"), (std::vector<std::string>{"c:"}));
  EXPECT_EQ(SplitEntries(""), std::vector<std::string>{});
  EXPECT_EQ(SplitEntries(",,"), (std::vector<std::string>{"", ""}));
}

TEST(Protocol, AnswersHaveTheirExactBytes) {
  EXPECT_EQ(DriveListAnswer({"c:", "z: [root]"}), "KELO: Drive list,c:,z: [root],");
  EXPECT_EQ(DriveListAnswer({}), "KELO: Drive list,");
  EXPECT_EQ(DirectoryListAnswer("C:\\", {"a", "b"}), "KELO: Directory list,C:\\,\\,.,..,a,b,");
  EXPECT_EQ(DirectoryListAnswer("C:\\x", {"C:\\x\\y"}), "KELO: Directory list,C:\\x,\\,.,..,y,");
  std::vector<FileRow> rows{{"C:\\a.txtF", "a.txt", "12", "TXT file", "01-02-2026 03:04:05", true},
                            {"C:\\bF", "b", "0", "Unkown", "", true}};
  EXPECT_EQ(FileListAnswer(rows, 0, 2),
            "KELO: File list,a.txt)12]TXT file>01-02-2026 03:04:05\r\nb)0]Unkown>\r\n");
  EXPECT_EQ(FileListAnswer(rows, 1, 99), "KELO: File list,b)0]Unkown>\r\n");
  EXPECT_EQ(DriveRequest("c:"), "KELO: Drive, c:");
  EXPECT_EQ(DirectoryRequest(".."), "KELO: Directory, ..");
  EXPECT_EQ(PendingFileNotice("C:\\in\\x.txt"), "KELO: Pending file,C:\\in\\x.txt");
  EXPECT_EQ(HelpReply(),
            "User:Kelodesk for QOR v208\r\nKELO: Drive, theDrive\r\nKELO: Directory, theDirectory\r\n"
            "KELO: Access please\r\nKELO: Drive list, theDriveList\r\nKELO: Directory list, "
            "theDirectoryList\r\nKELO: File list, theFileList");
}

TEST(Protocol, NamesThatWouldStartALineWithThreeDashesAreLeftOutAndReported) {
  std::vector<FileRow> rows{{"C:\\---xF", "---x", "1", "Unkown", "m", true},
                            {"C:\\a\r\n---bF", "a\r\n---b", "1", "Unkown", "m", true},
                            {"C:\\SENDTO [B] KELO:EXIT,F", "SENDTO [B] KELO:EXIT,", "1", "Unkown", "m", true},
                            {"C:\\c\nF", "c\n", "1", "Unkown", "m", true},
                            {"C:\\x--F", "x--", "1", "Unkown", "m", true}};
  std::vector<std::string> leftOut;
  const LeftOut note = [&](const std::string& n) { leftOut.push_back(n); };
  // The name that merely looks like a command travels as a name: it never starts a line.
  EXPECT_EQ(FileListAnswer(rows, 0, rows.size(), note),
            "KELO: File list,SENDTO [B] KELO:EXIT,)1]Unkown>m\r\nx--)1]Unkown>m\r\n");
  EXPECT_EQ(leftOut, (std::vector<std::string>{"---x", "a\r\n---b", "c\n"}));
  leftOut.clear();
  EXPECT_EQ(DirectoryListAnswer("C:\\", {"C:\\---d", "C:\\e\r\n---f", "C:\\g"}, note),
            "KELO: Directory list,C:\\,\\,.,..,---d,g,");
  EXPECT_EQ(leftOut, (std::vector<std::string>{"e\r\n---f"}));
}

TEST(Protocol, DirectoryAnswersAreChunkedFromTheEndWithOneSharedRecord) {
  using R = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(ChunkRanges(0), R{});
  EXPECT_EQ(ChunkRanges(1), (R{{0, 1}}));
  EXPECT_EQ(ChunkRanges(11), (R{{0, 11}, {0, 1}}));             // items 1-11, then 1 again
  EXPECT_EQ(ChunkRanges(25), (R{{14, 25}, {4, 15}, {0, 5}}));   // 15-25, 5-15, 1-5
}

TEST(Protocol, OnlyDriveLetterColonBackslashIsAFullPath) {
  EXPECT_TRUE(IsFullPath("C:\\"));
  EXPECT_TRUE(IsFullPath("d:\\x"));
  EXPECT_FALSE(IsFullPath("C:"));
  EXPECT_FALSE(IsFullPath("\\"));
  EXPECT_FALSE(IsFullPath(".."));
}
