// Query and the caches: which answers come from where, and when a change is seen.
#include "DatabankFixture.h"

#include "host/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qor::test {
namespace {

using namespace qor;

class QueryTest : public DatabankFixture {
 protected:
  void SetUp() override {
    DatabankFixture::SetUp();
    prefix.Write(bank, "Title\r\nCollection1 = C:\\Prog\\Collection1\r\nName=\r\nB=2\r\n");
    databank::SetIoLog(true);
    ClearLog();
  }
  // Moves the file's modification time, as a change by another program within the same
  // clock tick would not.
  void Touch(long long secondsBack) {
    struct stat st{};
    const std::string h = prefix.Host(bank);
    ASSERT_EQ(::stat(h.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= secondsBack;
    ASSERT_EQ(::utimensat(AT_FDCWD, h.c_str(), times, 0), 0);
  }
};

TEST_F(QueryTest, SecondReadComesFromTheReadCacheUntilTheFileChanges) {
  EXPECT_EQ(databank::Query(bank, " collection1 "), "C:\\Prog\\Collection1");
  EXPECT_EQ(databank::Query(bank, " collection1 "), "C:\\Prog\\Collection1");
  // Another spelling is another slot: read again.
  EXPECT_EQ(databank::Query(bank, "Collection1"), "C:\\Prog\\Collection1");
  // Another program appends: the length changes, the file is read again.
  ASSERT_TRUE(host::Append(bank, "C=3\r\n"));
  EXPECT_EQ(databank::Query(bank, "Collection1"), "C:\\Prog\\Collection1");
  // A same-length change: only the time tells.
  prefix.Write(bank, "Title\r\nCollection1 = C:\\Prog\\Collection2\r\nName=\r\nB=2\r\nC=3\r\n");
  Touch(5);
  EXPECT_EQ(databank::Query(bank, "Collection1"), "C:\\Prog\\Collection2");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Database C:\\Data\\Bank serial 1 Query [collection1] ==>> [C:\\Prog\\Collection1]");
  EXPECT_EQ(log[1], "Database C:\\Data\\Bank Query [collection1] ==>> DeCached from read cache [C:\\Prog\\Collection1]");
  EXPECT_EQ(log[2], "Database C:\\Data\\Bank serial 1 Query [Collection1] ==>> [C:\\Prog\\Collection1]");
  EXPECT_EQ(log[3], "Database C:\\Data\\Bank serial 1 Query [Collection1] ==>> [C:\\Prog\\Collection1]");
  EXPECT_EQ(log[4], "Database C:\\Data\\Bank serial 1 Query [Collection1] ==>> [C:\\Prog\\Collection2]");
}

TEST_F(QueryTest, ReadAfterSetComesFromTheWriteCache) {
  (void)databank::Set(bank, "B", "5");
  ClearLog();
  EXPECT_EQ(databank::Query(bank, "B"), "5");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Database C:\\Data\\Bank Query [B] ==>> DeCached from write cache [5]");
}

TEST_F(QueryTest, EmptyValueReadsEmptyAndIsRemovedFromTheFile) {
  EXPECT_EQ(databank::Query(bank, "Name"), "");
  EXPECT_EQ(prefix.Read(bank), "Title\r\nCollection1 = C:\\Prog\\Collection1\r\nB=2\r\n");
  // The answer is cached under the stamp after the removal.
  ClearLog();
  EXPECT_EQ(databank::Query(bank, "Name"), "");
  EXPECT_NE(IoLog().find("DeCached from write cache []"), std::string::npos);
}

TEST_F(QueryTest, MissingDatabankEmptyFileAndEmptyArguments) {
  EXPECT_EQ(databank::Query("C:\\Data\\None", " K "), "");
  EXPECT_EQ(databank::Query("", "K"), "");
  EXPECT_EQ(databank::Query(bank, ""), "");
  EXPECT_EQ(databank::Query("C:\\Data\\", "K"), "");
  prefix.Write("C:\\Data\\Empty", "");
  EXPECT_EQ(databank::Query("C:\\Data\\Empty", "K"), "");
  EXPECT_EQ(databank::Query("C:\\Data\\Empty", "K"), "");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Database C:\\Data\\None serial  Query [K] ==>> DATABANK NOT FOUND!!");
  EXPECT_EQ(log[1], "Database C:\\Data\\ serial  Query [K] ==>> DATABANK NOT FOUND!!");
}

TEST_F(QueryTest, StoresGoRoundRobinSoTheSixthAnswerReplacesTheFirst) {
  prefix.Write(bank, "K1=1\r\nK2=2\r\nK3=3\r\nK4=4\r\nK5=5\r\nK6=6\r\n");
  for (int i = 1; i <= 6; ++i) databank::Query(bank, "K" + std::to_string(i));
  ClearLog();
  EXPECT_EQ(databank::Query(bank, "K2"), "2");  // still cached
  EXPECT_EQ(databank::Query(bank, "K1"), "1");  // overwritten by K6: read again
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("DeCached from read cache"), std::string::npos);
  EXPECT_EQ(log[1].find("DeCached"), std::string::npos);
}

TEST_F(QueryTest, ForgetCachedEmptiesMatchingSlotsAndUpperCasesTheText) {
  prefix.Write(bank, "Mender running=Yes\r\nOther=1\r\n");
  databank::Query(bank, "Mender running");
  databank::Query(bank, "Other");
  std::string text = " mender running ";
  databank::ForgetCached(text);
  EXPECT_EQ(text, "MENDER RUNNING");
  ClearLog();
  databank::Query(bank, "Mender running");
  databank::Query(bank, "Other");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].find("DeCached"), std::string::npos);
  EXPECT_NE(log[1].find("DeCached from read cache"), std::string::npos);
}

TEST_F(QueryTest, NoCacheReadsEveryTime) {
  databank::SetNoCache(true);
  databank::Query(bank, "B");
  databank::Query(bank, "B");
  EXPECT_EQ(IoLog().find("DeCached"), std::string::npos);
}

TEST_F(QueryTest, SwitchedOffLogIsNeverCreated) {
  databank::SetIoLog(false);
  ASSERT_TRUE(host::Remove(databank::ProgramDirectory() + "\\Database_IO.log"));
  databank::Query(bank, "B");
  (void)databank::Set(bank, "B", "longer value");
  (void)databank::RemoveEntry(bank, "B");
  EXPECT_FALSE(prefix.Has(databank::ProgramDirectory() + "\\Database_IO.log"));
}

TEST_F(QueryTest, LargeFilesAreReadInBlocksWithLinesAcrossTheirEdges) {
  // About 150 KB: lines straddle the reader's block edges, one of them is longer than a block,
  // and a CR LF is split between two reads somewhere. Every key must still be found, counted
  // and written in place at its true position.
  std::string text;
  for (int i = 1; i <= 6000; ++i) text += "Key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
  text += "Long=" + std::string(100000, 'x') + "\r\nLast=end";
  prefix.Write("C:\\Data\\Big", text);
  const std::string big = "C:\\Data\\Big";
  for (int i : {1, 2999, 3000, 4096, 6000})
    EXPECT_EQ(databank::Query(big, "KEY" + std::to_string(i)), "value" + std::to_string(i)) << i;
  EXPECT_EQ(databank::Query(big, "Long").size(), 100000u);
  EXPECT_EQ(databank::Query(big, "Last"), "end");
  EXPECT_EQ(databank::Query(big, "Missing"), "");
  EXPECT_EQ(databank::NumberOfLines(big), 6002);
  (void)databank::Set(big, "Key5000", "valueABCD");
  const std::string after = prefix.Read(big);
  ASSERT_EQ(after.size(), text.size());
  EXPECT_NE(after.find("Key4999=value4999\r\nKey5000=valueABCD\r\nKey5001=value5001\r\n"), std::string::npos);
  EXPECT_EQ(databank::NextSerial(big, "Key"), 6001);
}

}  // namespace
}  // namespace qor::test
