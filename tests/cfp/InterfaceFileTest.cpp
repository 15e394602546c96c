#include "CfpFixture.h"

#include "cfp/RewriteHook.h"

#include "host/FileOps.h"
#include "host/Prefix.h"

#include <fstream>
#include <regex>

using namespace qor;

namespace {

const std::string kHeader = R"(--- Entry by CFP Default on \d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?\r\n)";

// What copying the queue line by line from its second header on writes: each line (ended by
// CR LF or a lone CR; a lone LF belongs to the line) followed by CR LF.
std::string LineByLineRest(const std::string& bytes) {
  std::string out;
  int headers = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t j = bytes.find('\r', i);
    std::string line = bytes.substr(i, j == std::string::npos ? std::string::npos : j - i);
    i = j == std::string::npos ? bytes.size() : j + 1;
    if (j != std::string::npos && i < bytes.size() && bytes[i] == '\n') ++i;
    if (line.compare(0, 3, "---") == 0) ++headers;
    if (headers >= 2) out += line + "\r\n";
  }
  return out;
}

}  // namespace

class InterfaceFile : public test::CfpFixture {
 protected:
  void SetUp() override {
    CfpFixture::SetUp();
    (void)host::MakeDirectories("C:\\q");
  }
  std::string path = "C:\\q\\in.POF";
};

TEST_F(InterfaceFile, BlankTextOrPathWritesNothing) {
  EXPECT_EQ(cfp::WriteEntry(path, "   ").code(), host::Result::Code::Refused);
  std::string blank = "  ";
  EXPECT_EQ(cfp::WriteEntry(blank, "x").code(), host::Result::Code::Refused);
  EXPECT_FALSE(prefix.Has(path));
}

TEST_F(InterfaceFile, EntriesAreHeaderAndBodyAndLeaveTheQueueTopFirst) {
  EXPECT_TRUE(cfp::WriteEntry(path, "A"));
  std::string relative = "in.POF";
  EXPECT_TRUE(cfp::WriteEntry(relative, "ignored elsewhere"));
  EXPECT_EQ(relative, "C:\\QOR\\KELO\\in.POF");
  EXPECT_TRUE(cfp::WriteEntry(path, "B"));
  const std::string both = prefix.Read(path);
  ASSERT_TRUE(std::regex_match(both, std::regex(kHeader + "A\r\n" + kHeader + "B\r\n"))) << both;

  EXPECT_EQ(cfp::ReadTopEntry(path), "A\r\n");
  cfp::DeleteTopEntry(path);
  const std::string rest = prefix.Read(path);
  EXPECT_EQ(rest, both.substr(both.find("\r\n--- ") + 2));
  EXPECT_EQ(cfp::ReadTopEntry(path), "B\r\n");
  cfp::DeleteTopEntry(path);
  EXPECT_TRUE(prefix.Has(path));
  EXPECT_EQ(prefix.Read(path), "");
  EXPECT_EQ(cfp::ReadTopEntry(path), "");
}

TEST_F(InterfaceFile, ATextEndingInCrLfKeepsItsEmptyLine) {
  EXPECT_TRUE(cfp::WriteEntry(path, "A\r\nsecond\r\n"));
  EXPECT_TRUE(std::regex_match(prefix.Read(path), std::regex(kHeader + "A\r\nsecond\r\n\r\n")));
  EXPECT_EQ(cfp::ReadTopEntry(path), "A\r\nsecond\r\n\r\n");
}

TEST_F(InterfaceFile, LinesWithoutHeadersFormOneEntry) {
  prefix.Write(path, "one\r\ntwo\r\n");
  EXPECT_EQ(cfp::ReadTopEntry(path), "one\r\ntwo\r\n");
  cfp::DeleteTopEntry(path);
  EXPECT_EQ(prefix.Read(path), "");
}

TEST_F(InterfaceFile, AnEntryWithoutBodyIsRemovedSoTheNextCanBeRead) {
  prefix.Write(path, "--- Entry by CFP Default on x\r\n--- Entry by CFP Default on y\r\nnext\r\n");
  EXPECT_EQ(cfp::ReadTopEntry(path), "");
  cfp::DeleteTopEntry(path);
  EXPECT_EQ(cfp::ReadTopEntry(path), "next\r\n");
}

TEST_F(InterfaceFile, DeletingFromAMissingFileCreatesNothing) {
  cfp::DeleteTopEntry(path);
  EXPECT_FALSE(prefix.Has(path));
  EXPECT_EQ(host::List("C:\\QOR\\KELO").value_or(std::vector<host::DirEntry>{}).size(), 0u);
}

TEST_F(InterfaceFile, DeleteRewritesTheRestExactlyAsALineByLineCopy) {
  const std::string big(3 << 19, 'x');  // crosses the copy's block boundaries
  const std::string cases[] = {
      "--- a\r\nA\r\n--- b\r\nB\r\n--- c\r\nC\r\n",
      "pre\r\n--- a\r\nA\r\n--- b\r\nlone\rcr\r\nlf\ninside\r\n\r\n",
      "--- a\r\n--- b\r\nno ending at the end",
      "--- a\r\n--- b\r\nends with a lone cr\r",
      "--- a\r\nA\r\n--- b\r\n" + big.substr(0, (1 << 20) - 10) + "\r" + big + "\r\nend\r\n",
      "--- a\r\nA\r\n--- b\r\n" + big.substr(0, (1 << 20) - 10) + "\r\n" + big,
      "--- only one entry\r\nA\r\n",
  };
  for (const auto& bytes : cases) {
    prefix.Write(path, bytes);
    cfp::DeleteTopEntry(path);
    EXPECT_EQ(prefix.Read(path), LineByLineRest(bytes)) << bytes.substr(0, 60);
  }
  EXPECT_EQ(host::List("C:\\QOR\\KELO").value().size(), 0u) << "swap files left behind";
}

TEST_F(InterfaceFile, WithoutASwapFileTheQueueIsLeftAlone) {
  prefix.Write("C:\\notadir", "a file where the temporary directory should be");
  (void)databank::Set(databank::kFileLoc, "Temporary path", "C:\\notadir");
  EXPECT_TRUE(cfp::WriteEntry(path, "A"));
  EXPECT_TRUE(cfp::WriteEntry(path, "B"));
  const std::string before = prefix.Read(path);
  cfp::DeleteTopEntry(path);
  EXPECT_EQ(prefix.Read(path), before);
  EXPECT_EQ(cfp::ReadTopEntry(path), "A\r\n");
}

TEST_F(InterfaceFile, LogLinesNameThePathsAndFileNumbers) {
  cfp::StartCfpLog(true);
  EXPECT_TRUE(cfp::WriteEntry(path, "A"));
  EXPECT_TRUE(cfp::WriteEntry(path, "B"));
  (void)cfp::ReadTopEntry(path);
  cfp::DeleteTopEntry(path);
  const std::string log = LogText();
  const std::string stamp = R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\d+)?)";
  const std::string wrote = stamp + R"(\| Wrote down \(C:\\q\\in\.POF, 1\):\r\n --- Entry by CFP Default on )" + stamp +
                            R"(\| A\r\n)";
  EXPECT_TRUE(std::regex_search(log, std::regex(wrote))) << log;
  EXPECT_NE(log.find("| Read (C:\\q\\in.POF, 1): [A\r\n]\r\n"), std::string::npos) << log;
  // The swap file lies in the temporary folder, or hidden beside the queue when that folder is
  // on another file system.
  const std::string swap = prefix.TempOnOtherFileSystem() ? R"(C:\\q\\\.CFP)" : R"(C:\\QOR\\KELO\\CFP)";
  EXPECT_TRUE(std::regex_search(
      log, std::regex(R"(\| Deleted top entry from C:\\q\\in\.POF, 1, swap )" + swap + R"(\.in\.POF\.1\.[0-9A-F]{1,3}\.TMP, 2\r\n)")))
      << log;
}

TEST_F(InterfaceFile, AnEntryAppendedWithoutTheLockDuringTheRewriteSurvives) {
  EXPECT_TRUE(cfp::WriteEntry(path, "A"));
  EXPECT_TRUE(cfp::WriteEntry(path, "B"));
  // A program of the family that takes no lock appends while the top entry is removed.
  cfp::SetRewriteHookForTests([](const std::string& hostPath) {
    std::ofstream(hostPath, std::ios::app | std::ios::binary) << "--- Entry by CFP Default on x\r\nC\r\n";
  });
  cfp::DeleteTopEntry(path);
  cfp::SetRewriteHookForTests(nullptr);
  EXPECT_EQ(cfp::ReadTopEntry(path), "B\r\n");
  cfp::DeleteTopEntry(path);
  EXPECT_EQ(cfp::ReadTopEntry(path), "C\r\n");
  cfp::DeleteTopEntry(path);
  EXPECT_EQ(prefix.Read(path), "");
}

TEST_F(InterfaceFile, TakingEntriesInBulkMatchesReadingAndDeletingOneByOne) {
  // Lines before the first header, an entry without body lines, a body ending in CR LF and a
  // lone CR: the batch must give what the one-by-one reads give and leave the same bytes.
  const std::string queue = "stray\r\n--- h1\r\nA\r\n--- h2\r\n--- h3\r\nB\r\n\r\n--- h4\r\nC\rD\r\n--- h5\r\nE\r\n";
  std::vector<std::string> oneByOne;
  prefix.Write(path, queue);
  for (int i = 0; i < 3; ++i) {
    std::string p = path;
    oneByOne.push_back(cfp::ReadTopEntry(p));
    cfp::DeleteTopEntry(path);
  }
  const std::string restOneByOne = prefix.Read(path);
  EXPECT_EQ(oneByOne, (std::vector<std::string>{"stray\r\nA\r\n", "", "B\r\n\r\n"}));

  prefix.Write(path, queue);
  std::string p = path;
  EXPECT_EQ(cfp::TakeEntries(p, 3), oneByOne);
  EXPECT_EQ(prefix.Read(path), restOneByOne);
  EXPECT_EQ(restOneByOne, "--- h4\r\nC\r\nD\r\n--- h5\r\nE\r\n");

  // More asked for than there are: everything, and the queue is left empty but present.
  EXPECT_EQ(cfp::TakeEntries(p, 100), (std::vector<std::string>{"C\r\nD\r\n", "E\r\n"}));
  EXPECT_TRUE(prefix.Has(path));
  EXPECT_EQ(prefix.Read(path), "");
  EXPECT_TRUE(cfp::TakeEntries(p, 100).empty());
  std::string missing = "C:\\q\\none.POF";
  EXPECT_TRUE(cfp::TakeEntries(missing, 100).empty());
  EXPECT_FALSE(prefix.Has(missing));

  // A bound in bytes ends the batch at the first entry that starts at or beyond it; the first
  // entry is taken whatever its size, and what is left is the same rest.
  prefix.Write(path, queue);
  EXPECT_EQ(cfp::TakeEntries(p, 100, 1), std::vector<std::string>{"stray\r\nA\r\n"});
  EXPECT_EQ(cfp::TakeEntries(p, 100, 9), (std::vector<std::string>{"", "B\r\n\r\n"}));
  EXPECT_EQ(prefix.Read(path), restOneByOne);
}

TEST_F(InterfaceFile, WritingEntriesInBulkWritesWhatOneByOneWouldLeavingOutRefusedTexts) {
  // Each text its own entry with its own header, in order; a text that would read back as two
  // entries, and a blank one, are left out without holding back the others.
  EXPECT_TRUE(cfp::WriteEntry(path, "before"));
  EXPECT_TRUE(cfp::WriteEntries(path, {"A", "   ", "B\r\n--- forged header", "C\r\nsecond\r\n", "D"}));
  const std::string all = prefix.Read(path);
  ASSERT_TRUE(std::regex_match(all, std::regex(kHeader + "before\r\n" + kHeader + "A\r\n" + kHeader +
                                               "C\r\nsecond\r\n\r\n" + kHeader + "D\r\n")))
      << all;
  EXPECT_EQ(cfp::TakeEntries(path, 10),
            (std::vector<std::string>{"before\r\n", "A\r\n", "C\r\nsecond\r\n\r\n", "D\r\n"}));
  // Nothing writable: refused, and nothing written.
  EXPECT_EQ(cfp::WriteEntries(path, {" ", "x\r\n---"}).code(), host::Result::Code::Refused);
  EXPECT_EQ(cfp::WriteEntries(path, {}).code(), host::Result::Code::Refused);
  EXPECT_EQ(prefix.Read(path), "");
}
