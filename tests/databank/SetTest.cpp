// Set: the file shape each of its ways leaves behind, and the method it reports.
#include "DatabankFixture.h"

namespace qor::test {
namespace {

using namespace qor;

class SetTest : public DatabankFixture {};

struct ShapeCase {
  const char* key;
  const char* value;
  const char* after;
  const char* methods;
};

TEST_F(SetTest, EachWayLeavesTheExpectedFileAndMethodText) {
  const ShapeCase cases[] = {
      {"Name", "xyz", "A=1\r\nName=xyz\r\nB=2\r\n", " Methods: Overwriting existant. Inscribing. "},
      {"Name", "q", "A=1\r\nName=q  \r\nB=2\r\n",
       " Methods: Overwriting existant. Inscribing. String enlarged (to 3 bytes). "},
      {"Name", "longer", "A=1\r\nB=2\r\nName=longer\r\n",
       " Methods: Overwriting existant. Doesn't fit in or is empty (using standard method). "},
      {"C", "3", "A=1\r\nName=abc\r\nB=2\r\nC=3\r\n", " Methods: Appending. "},
      {"Name", "ABC", "A=1\r\nName=abc\r\nB=2\r\n", " Methods:  Value already recorded. Aborting write."},
      {"Name", "", "A=1\r\nB=2\r\n", " Methods: Removing. Doesn't fit in or is empty (using standard method). "},
      // Blanks only remove the entry but leave "key=" behind, which reads as empty.
      {" name ", "  ", "A=1\r\nB=2\r\nname=\r\n",
       " Methods: Removing. Doesn't fit in or is empty (using standard method). "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    databank::ResetForTests();
    prefix.Write(bank, "A=1\r\nName=abc\r\nB=2\r\n");
    databank::SetIoLog(true);
    ClearLog();
    (void)databank::Set(bank, c.key, c.value);
    EXPECT_EQ(prefix.Read(bank), c.after);
    auto log = LogMessages();
    // Four lines, after the swap allocation when the file was rewritten.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 3], c.methods);
  }
}

TEST_F(SetTest, LogsFourLinesWithSerialsAndInscribedBytes) {
  prefix.Write(bank, "A=1\r\nName=abc\r\nB=2\r\n");
  databank::SetIoLog(true);
  ClearLog();
  (void)databank::Set(bank, "Name", "abd");
  (void)databank::Set(bank, "Name", "a-much-longer-value");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[0], "Database C:\\Data\\Bank serial  Set [Name], [abd]");
  EXPECT_EQ(log[2], " Swap serial  Set");
  EXPECT_EQ(log[3], " Bytes inscribed 1");
  // The rewrite: the allocation line, then the new file (number 1) and the swap file (2).
  EXPECT_EQ(log[4].rfind("Database [C:\\Data\\Bank] ==>> allocated swap [", 0), 0u) << log[4];
  const char* swap = prefix.TempOnOtherFileSystem() ? "C:\\Data\\.DSP.Data.Bank.TMP]" : "\\DSP.Data.Bank.TMP]";
  EXPECT_NE(log[4].find(swap), std::string::npos) << log[4];
  EXPECT_EQ(log[5], "Database C:\\Data\\Bank serial 1 Set [Name], [a-much-longer-value]");
  EXPECT_EQ(log[7], " Swap serial 2 Set");
  EXPECT_EQ(log[8], " Bytes inscribed ");
}

TEST_F(SetTest, NewKeyIsAppendedWithoutBlanksAndMarkersCanBeInscribed) {
  prefix.Write(bank, "INTERNAL FLAG = EXISTS!\r\nRunning=Yes\r\n");
  (void)databank::Set(bank, "Fresh", "v");
  (void)databank::Set(bank, "INTERNAL FLAG", "DELETED!");
  (void)databank::Set(bank, "Running", "No");
  EXPECT_EQ(prefix.Read(bank), "INTERNAL FLAG =DELETED!\r\nRunning=No \r\nFresh=v\r\n");
  databank::ResetForTests();
  EXPECT_EQ(databank::Query(bank, "running"), "No");
}

TEST_F(SetTest, RewriteDropsBlankLinesEmptyValuesAndEveryCopyOfTheKeyButKeepsTitles) {
  prefix.Write(bank, "Title line\r\nK=1\r\n\r\n   \r\n=orphan\r\nEmpty=\r\nk = 2\r\nOther=x\r\n");
  (void)databank::RemoveEntry(bank, "K");
  EXPECT_EQ(prefix.Read(bank), "Title line\r\nOther=x\r\n");
  (void)databank::RemoveEntry(bank, "Missing");  // still a rewrite
  EXPECT_EQ(prefix.Read(bank), "Title line\r\nOther=x\r\n");
}

TEST_F(SetTest, TitleLineBeforeTheKeyIsNeverTakenForIt) {
  prefix.Write(bank, "Name\r\nName=abc\r\n");
  (void)databank::Set(bank, "Name", "xyz");
  EXPECT_EQ(prefix.Read(bank), "Name\r\nName=xyz\r\n");
}

TEST_F(SetTest, MissingDatabankIsCreatedByAnAppendButNotByARemoval) {
  (void)databank::Set(bank, "Gone", "");
  EXPECT_FALSE(prefix.Has(bank));
  // An append writes key and value as given, whether or not the file was there.
  (void)databank::Set(bank, " K ", " v ");
  (void)databank::Set(bank, " L ", " w ");
  EXPECT_EQ(prefix.Read(bank), " K = v \r\n L = w \r\n");
}

TEST_F(SetTest, LastLineWithoutLineEndIsClosedBeforeAnAppend) {
  // A lone LF is part of the line, so a file ending in one still lacks its line end.
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"A=1\r\nB=2", "A=1\r\nB=2\r\nC=3\r\n"},
      {"A=1\r\nB=2\n", "A=1\r\nB=2\n\r\nC=3\r\n"},
      {"A=1\r\nB=2\r", "A=1\r\nB=2\rC=3\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    databank::ResetForTests();
    prefix.Write(bank, c.before);
    (void)databank::Set(bank, "C", "3");
    EXPECT_EQ(prefix.Read(bank), c.after);
    databank::ResetForTests();
    EXPECT_EQ(databank::Query(bank, "C"), "3");
  }
}

TEST_F(SetTest, SameValueTwiceIsAnsweredByTheWriteCacheWithoutTouchingTheFile) {
  prefix.Write(bank, "A=1\r\n");
  databank::SetIoLog(true);
  (void)databank::Set(bank, "A", "22");
  ClearLog();
  (void)databank::Set(bank, "A", "22 ");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Database C:\\Data\\Bank Set [A] ==>> DeCached from write cache [22] value already recorded");
}

TEST_F(SetTest, EmptyNameKeyOrDirectoryNameDoesNothing) {
  (void)databank::Set("  ", "K", "v");
  (void)databank::Set(bank, " ", "v");
  (void)databank::Set("C:\\Data\\", "K", "v");
  auto list = host::List("C:\\Data");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

TEST_F(SetTest, WritesSayWhetherTheyHappenedAndLogWhyNot) {
  using Code = host::Result::Code;
  prefix.Write(bank, "A=1\r\nName=abc\r\n");
  struct Case {
    const char* name;
    const char* key;
    const char* value;
    Code code;
  };
  const Case cases[] = {
      {"C:\\Data\\Bank", "Name", "xyz", Code::Ok},      // in place
      {"C:\\Data\\Bank", "New", "1", Code::Ok},         // appended
      {"C:\\Data\\Bank", "Name", "", Code::Ok},         // removed
      {"C:\\Data\\Bank", " ", "v", Code::Refused},      // no key
      {"C:\\Data\\", "K", "v", Code::Refused},          // a folder
      {"C:\\Missing\\Bank", "K", "v", Code::Unavailable},  // no such folder
      // Nothing may add an entry that was not asked for.
      {"C:\\Data\\Bank", "K", "v\r\nINJECTED=yes", Code::Refused},
      {"C:\\Data\\Bank", "K", "v\rINJECTED=yes", Code::Refused},
      {"C:\\Data\\Bank", "K\nINJECTED", "yes", Code::Refused},
      {"C:\\Data\\Bank", "A=B", "yes", Code::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.key + "=" + c.value);
    ClearLog();
    const host::Result r = databank::Set(c.name, c.key, c.value);
    EXPECT_EQ(r.code(), c.code) << r.reason();
    // The log is off, but a failure is written all the same, with its reason.
    const auto log = LogMessages();
    if (c.code == Code::Ok) {
      EXPECT_TRUE(r.reason().empty());
      EXPECT_TRUE(log.empty()) << log[0];
    } else {
      EXPECT_FALSE(r.reason().empty());
      ASSERT_EQ(log.size(), 1u);  // one line, even for a text with line ends
      EXPECT_NE(log[0].find("==>> FAILED: " + r.reason()), std::string::npos) << log[0];
    }
  }
  EXPECT_EQ(prefix.Read(bank), "A=1\r\nNew=1\r\n");
  EXPECT_FALSE(prefix.Has("C:\\Missing"));
}

}  // namespace
}  // namespace qor::test
