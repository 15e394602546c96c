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

// Names hold every separator of a record; the receiver splits where Size is digits and Type
// is the one the name gives.
TEST(Protocol, ARecordIsSplitWhereItsFieldsAgreeWithTheName) {
  using F = std::optional<std::string>;
  struct Case {
    const char* record;
    bool ended;
    const char* name;
    F size, type, modified;
  };
  const Case cases[] = {
      {"report (final).doc)12]DOC file>01-02-2026 03:04:05", true, "report (final).doc", "12", "DOC file", "01-02-2026 03:04:05"},
      {"[br].txt)1]TXT file>d", true, "[br].txt", "1", "TXT file", "d"},
      {"a]b.txt)1]TXT file>d", true, "a]b.txt", "1", "TXT file", "d"},
      {"x (2).txt)0]TXT file>d", true, "x (2).txt", "0", "TXT file", "d"},
      {")123]TXT file>)4]Unkown>d", true, ")123]TXT file>", "4", "Unkown", "d"},
      {"a)123]TXT file>b.txt)5]TXT file>d", true, "a)123]TXT file>b.txt", "5", "TXT file", "d"},
      // The name's own ")1]B file>" fits too, but leaves a ">" in the date: the later split wins.
      {"a.b)1]B file>c)7]B)1]B FILE>C file>d", true, "a.b)1]B file>c", "7", "B)1]B FILE>C file", "d"},
      {"bank)1]QOR databank>d", true, "bank", "1", "QOR databank", "d"},
      {"caf\xc3\xa9.\xc3\xa9t)1]\xc3\x89T file>d", true, "caf\xc3\xa9.\xc3\xa9t", "1", "\xc3\x89T file", "d"},
      // A peer whose types follow another rule: Size decides, Type runs to the last ">".
      {"c)3]C file>t3", true, "c", "3", "C file", "t3"},
      {"x (1))3]Folder>t", true, "x (1)", "3", "Folder", "t"},
      // Cut short: what came is written, "Last Modified" is not.
      {"a)1]A file>new", false, "a", "1", "A file", std::nullopt},
      {"a.txt)1]TX", false, "a.txt", "1", std::nullopt, std::nullopt},
      {"a.txt)", false, "a.txt", std::nullopt, std::nullopt, std::nullopt},
      // Fitting nothing: the first separators.
      {"n)x]y>z", true, "n", "x", "y", "z"},
  };
  for (const auto& c : cases) {
    const auto r = SplitFileRecord(c.record, c.ended);
    ASSERT_TRUE(r) << c.record;
    EXPECT_EQ(r->name, c.name) << c.record;
    EXPECT_EQ(r->size, c.size) << c.record;
    EXPECT_EQ(r->type, c.type) << c.record;
    EXPECT_EQ(r->modified, c.modified) << c.record;
  }
  EXPECT_FALSE(SplitFileRecord("no separator]x>y", true));
  EXPECT_EQ(TypeFromName("a.tar.gz"), "TAR.GZ file");
  EXPECT_EQ(TypeFromName("plain"), "");
}

// Older peers read the plain list: a name with a comma is left out of it rather than split
// into folders that do not exist. The entries before it carry every name whole.
TEST(Protocol, SubdirectoryNamesWithCommasTravelWholeInTheirOwnAnswer) {
  const std::vector<std::string> names{"C:\\d\\100%,x", "C:\\d\\a%2Cb", "C:\\d\\plain"};
  EXPECT_EQ(DirectoryListAnswer("C:\\d", names), "KELO: Directory list,C:\\d,\\,.,..,a%2Cb,plain,");
  const std::string whole = DirectoryEntriesAnswer("C:\\d", names);
  EXPECT_EQ(whole, "KELO: Directory entries,C:\\d,\\,.,..,100%25%2Cx,a%252Cb,plain,");
  const DirectoryEntries read = ReadDirectoryEntries(whole.substr(whole.find(',') + 1));
  EXPECT_EQ(read.path, "C:\\d");
  EXPECT_EQ(read.entries, (std::vector<std::string>{"\\", ".", "..", "100%,x", "a%2Cb", "plain"}));
  EXPECT_EQ("KELO: Directory list," + PlainDirectoryList(read), DirectoryListAnswer("C:\\d", names));
  // Nothing to add when the plain list says it all; a path with a comma needs it.
  EXPECT_EQ(DirectoryEntriesAnswer("C:\\d", {"C:\\d\\plain"}), "");
  EXPECT_EQ(DirectoryEntriesAnswer("C:\\a,b", {}), "KELO: Directory entries,C:\\a%2Cb,\\,.,..,");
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
