/*
 * Tests the console text path. ReceiveNext and ReceiveBatch take entries from a program's
 * interface input file, read an optional leading SET SOURCE line as the sender, remove each entry
 * they take, and answer a bare "!" through the console. SendConsole and Reply write entries to the
 * console input file. ConsoleTest registers kInput as KELO's interface in FileLoc, Queue appends
 * entries to it through cfp::WriteEntry, and ConsoleEntries reads the console input file back as
 * the body lines of each entry.
 */
#include "MessagingFixture.h"

#include "host/FileOps.h"

namespace qor::test {
namespace {

using Lines = std::vector<std::string>;

// KELO's interface input file as registered in SetUp.
constexpr const char* kInput = "C:\\in\\KELO.POF";

class ConsoleTest : public MessagingFixture {
 protected:
  void SetUp() override {
    // Runs the fixture's setup first, then replaces FileLoc so that KELO's input is kInput and
    // OSKA_COMM names kOska.
    MessagingFixture::SetUp();
    WriteFileLoc(std::string("OSKA_COMM=") + kOska + "\r\nKELO interface=" + kInput + "\r\n");
  }
  void Queue(const std::string& text) {
    std::string path = kInput;
    // Each call appends one entry with its own header.
    EXPECT_TRUE(cfp::WriteEntry(path, text));
  }
  // Entries of the console input file, each as its body lines.
  std::vector<Lines> ConsoleEntries() {
    std::vector<Lines> entries;
    Lines lines = FileLines(kConsoleInput);
    for (const std::string& line : lines) {
      // A line starting with "---" opens an entry; lines before the first header are dropped.
      if (line.rfind("---", 0) == 0) entries.emplace_back();
      else if (!entries.empty()) entries.back().push_back(line);
    }
    // An empty last line of the last entry is dropped, so the expectations need not list it.
    if (!entries.empty() && !entries.back().empty() && entries.back().back().empty())
      entries.back().pop_back();
    return entries;
  }
};

TEST_F(ConsoleTest, FirstCallNamesTheDefaultInputFile) {
  WriteFileLoc("");
  // With no key for KELO, the first call records the default file in FileLoc, returns nothing and
  // leaves the source empty.
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "");
  EXPECT_EQ(databank::Query(databank::kFileLoc, "KELO interface"), "C:\\QOR\\KELO\\KELO.interface.POF");
  EXPECT_EQ(messaging::LastSource(), "");
  // The next call reads the file the key names.
  std::string path = "C:\\QOR\\KELO\\KELO.interface.POF";
  // The SET SOURCE first line gives the sender and is not part of the returned text.
  EXPECT_TRUE(cfp::WriteEntry(path, "SET SOURCE = 10.0.0.7\r\nhello"));
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "hello");
  EXPECT_EQ(messaging::LastSource(), "10.0.0.7");
}

TEST_F(ConsoleTest, DefaultInputFileLiesInTheAddressedProgramsDirectory) {
  // Asked by another program (the admin tool), the default is where the console delivers
  // for that program, not a file in the asking program's directory.
  WriteFileLoc("");
  // The calling program is QOR, yet the defaults go into the named programs' folders.
  host::SetProgramName("QOR");
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "");
  // The leading blank in " VIEWER" is kept in both the key and the folder name.
  EXPECT_EQ(messaging::ReceiveNext(" VIEWER"), "");
  EXPECT_EQ(databank::Query(databank::kFileLoc, "KELO interface"), "C:\\QOR\\KELO\\KELO.interface.POF");
  EXPECT_EQ(databank::Query(databank::kFileLoc, " VIEWER interface"), "C:\\QOR\\VIEWER\\VIEWER.interface.POF");
}

TEST_F(ConsoleTest, TakesOneMessageAtATimeAndRemembersItsSource) {
  Queue("SET SOURCE = 10.0.0.7\r\nDrive list,C:");
  Queue("hello");
  Queue("xx SET SOURCE = 10.0.0.9\r\nbody");

  EXPECT_EQ(messaging::ReceiveNext("KELO"), "Drive list,C:");
  EXPECT_EQ(messaging::LastSource(), "10.0.0.7");

  // Without SET SOURCE the whole entry comes back with its line end, and the source is 0.0.0.0.
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "hello\r\n");
  EXPECT_EQ(messaging::LastSource(), "0.0.0.0");

  // "SET SOURCE" other than at the start: the message counts as this computer's own.
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "xx SET SOURCE = 10.0.0.9\r\nbody\r\n");
  // Unlike the plain "hello" above, which reported 0.0.0.0.
  EXPECT_EQ(messaging::LastSource(), kThisComputer);

  EXPECT_EQ(P().Read(kInput), "") << "every entry was removed";
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "");
  EXPECT_EQ(messaging::LastSource(), kThisComputer) << "an empty queue keeps the last source";
}

TEST_F(ConsoleTest, ABatchGivesWhatOneByOneGivesInOrderAndAnswersBang) {
  const std::string header = std::string(cfp::kEntryHeader) + "12-12-2026 10:00:00";
  // The file starts with a header that has no body lines, so the batch's first item is empty.
  P().Write(kInput, header + "\r\n");  // an entry without body lines
  Queue("SET SOURCE = 10.0.0.7\r\nDrive list,C:");
  Queue("SET SOURCE = 10.0.0.8\r\n !");
  Queue("hello");
  Queue("SET SOURCE = 10.0.0.9\r\nlast");
  const auto first = messaging::ReceiveBatch("KELO", 4);
  ASSERT_EQ(first.size(), 4u);
  const std::pair<std::string, std::string> expected[] = {
      {"", ""}, {"10.0.0.7", "Drive list,C:"}, {"10.0.0.8", ""}, {"0.0.0.0", "hello\r\n"}};
  // Index 0 is checked below for empty text only; its source is not asserted.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(first[i].source, expected[i].first) << i;
    EXPECT_EQ(first[i].text, expected[i].second) << i;
  }
  EXPECT_TRUE(first[0].text.empty());
  // The only console entry is the answer to the bang: a SENDTO carrying "!!" to its sender.
  EXPECT_EQ(ConsoleEntries(), (std::vector<Lines>{{std::string("SET SOURCE = ") + kThisComputer,
                                                   "SENDTO [10.0.0.8] User:!!"}}));
  // The remaining entry comes in a second batch, after which the file is empty and a third batch
  // returns nothing.
  const auto rest = messaging::ReceiveBatch("KELO", 4);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].text, "last");
  EXPECT_EQ(P().Read(kInput), "");
  EXPECT_TRUE(messaging::ReceiveBatch("KELO", 4).empty());
  EXPECT_EQ(messaging::LastSource(), "") << "a batch leaves ReceiveNext's sender alone";
}

TEST_F(ConsoleTest, MissingInputFileGivesNothing) {
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "");
  EXPECT_FALSE(P().Has(kInput));
  EXPECT_EQ(messaging::LastSource(), "");
}

TEST_F(ConsoleTest, BangIsAnsweredThroughTheConsole) {
  Queue("SET SOURCE = 10.0.0.7\r\n !");
  // A bang gives the caller nothing but still sets the source.
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "");
  EXPECT_EQ(messaging::LastSource(), "10.0.0.7");
  EXPECT_EQ(ConsoleEntries(),
            (std::vector<Lines>{{std::string("SET SOURCE = ") + kThisComputer,
                                 "SENDTO [10.0.0.7] User:!!"}}));
  EXPECT_EQ(P().Read(kInput), "");
}

TEST_F(ConsoleTest, EntryWithoutBodyLinesDoesNotBlockTheQueue) {
  // A writer died between the header and the text, then the next entry arrived.
  const std::string header = std::string(cfp::kEntryHeader) + "12-12-2026 10:00:00";
  // P().Write replaces the file with the lone header, and Queue then appends a full entry after
  // it.
  P().Write(kInput, header + "\r\n");
  Queue("SET SOURCE = 10.0.0.7\r\nnext");

  // The headless entry yields an empty text and is removed, so the next call reaches "next".
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "");
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "next");
  EXPECT_EQ(messaging::LastSource(), "10.0.0.7");

  // A lone header at the end of the file goes as well.
  P().Write(kInput, header + "\r\n");
  EXPECT_EQ(messaging::ReceiveNext("KELO"), "");
  EXPECT_EQ(P().Read(kInput), "");
}

TEST_F(ConsoleTest, SendConsoleChoosesBetweenDoAndSendTo) {
  struct Case {
    std::string to, command;
  };
  const std::vector<Case> cases = {
      {"0.0.0.0", "DO x"},
      {"", "DO x"},
      {"10.0.0.7", "SENDTO [10.0.0.7] x"},
      // Only the exact text means "unspecified".
      {" 0.0.0.0", "SENDTO [ 0.0.0.0] x"},
  };
  std::vector<Lines> expected;
  for (const Case& c : cases) {
    // Each call appends one console entry, so the expected list grows in step.
    EXPECT_TRUE(messaging::SendConsole(std::string(kThisComputer), c.to, "x"));
    expected.push_back({std::string("SET SOURCE = ") + kThisComputer, c.command});
  }
  EXPECT_EQ(ConsoleEntries(), expected);
}

TEST_F(ConsoleTest, SendConsoleWritesTheSourceUsedBack) {
  std::string source;
  // An empty source is filled in with kThisComputer and written back to the caller's string.
  EXPECT_TRUE(messaging::SendConsole(source, "10.0.0.7", "KELO: Access please"));
  EXPECT_EQ(source, kThisComputer);
  EXPECT_EQ(ConsoleEntries(), (std::vector<Lines>{{std::string("SET SOURCE = ") + kThisComputer,
                                                   "SENDTO [10.0.0.7] KELO: Access please"}}));
}

TEST_F(ConsoleTest, SendConsoleRefusesATargetWithALineEnd) {
  // A target holding a line end is Refused, and no console input file is made.
  EXPECT_EQ(messaging::SendConsole(std::string(kThisComputer), "10.0.0.7]\r\nDO EXIT", "x").code(), host::Result::Code::Refused);
  EXPECT_FALSE(P().Has(kConsoleInput));
}

TEST_F(ConsoleTest, ReplyAnswersTheLastSender) {
  Queue("SET SOURCE = 10.0.0.7\r\nKELO: Access please");
  ASSERT_EQ(messaging::ReceiveNext("KELO"), "KELO: Access please");
  // Reply addresses the source of the last ReceiveNext.
  EXPECT_TRUE(messaging::Reply("KELO: Drive list,C:"));
  EXPECT_EQ(ConsoleEntries(), (std::vector<Lines>{{std::string("SET SOURCE = ") + kThisComputer,
                                                   "SENDTO [10.0.0.7] KELO: Drive list,C:"}}));
}

TEST_F(ConsoleTest, NoConsoleInputLosesTheCommandQuietly) {
  // FileLoc keeps only the temporary path and STATUS, so no console input can be found;
  // SendConsole reports Unavailable and creates no file.
  P().Write(databank::kFileLoc, "Temporary path=C:\\TEMP\r\nSTATUS=C:\\TEMP\\STATUS\r\n");
  EXPECT_EQ(messaging::SendConsole(std::string(kThisComputer), "10.0.0.7", "x").code(), host::Result::Code::Unavailable);
  EXPECT_FALSE(P().Has(kConsoleInput));
}

}  // namespace
}  // namespace qor::test
