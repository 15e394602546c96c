// Serial lists, line access and the marker entries of created databanks.
#include "DatabankFixture.h"

namespace qor::test {
namespace {

using namespace qor;

class SerialsLinesTest : public DatabankFixture {};

TEST_F(SerialsLinesTest, AppendAndRemoveKeepTheListDense) {
  prefix.Write(bank, "");
  EXPECT_EQ(databank::NextSerial(bank, "File"), 1);
  (void)databank::AppendSerial(bank, "File", "a");
  (void)databank::AppendSerial(bank, "File", "b");
  EXPECT_EQ(prefix.Read(bank), "File1=a\r\nFile2=b\r\n");
  EXPECT_EQ(databank::NextSerial(bank, "File"), 3);
  (void)databank::AppendSerial(bank, "File", "c");
  (void)databank::RemoveSerial(bank, "File", 1);
  // Removing number 1 from a, b, c moves the last entry, c, into the gap, so b stays at 2 and the
  // numbers stay dense with no File3 left behind.
  EXPECT_EQ(databank::Query(bank, "File1"), "c");
  EXPECT_EQ(databank::Query(bank, "File2"), "b");
  EXPECT_EQ(databank::Query(bank, "File3"), "");
  EXPECT_EQ(databank::NextSerial(bank, "File"), 3);
  (void)databank::RemoveSerial(bank, "File", 2);
  (void)databank::RemoveSerial(bank, "File", 1);
  // Removing 2 and then 1 empties the list, and the rewrite leaves a zero-length file rather than
  // blank lines.
  EXPECT_EQ(databank::NextSerial(bank, "File"), 1);
  EXPECT_EQ(prefix.Read(bank), "");
}

TEST_F(SerialsLinesTest, GapEndsTheList) {
  prefix.Write(bank, "File1=a\r\nFile3=c\r\n");
  // Counting stops at the first missing number, so File3 beyond the gap is not part of the list
  // and the next serial is 2.
  EXPECT_EQ(databank::NextSerial(bank, "File"), 2);
  (void)databank::RemoveSerial(bank, "File", 1);
  // The list holds only File1, so removing it moves nothing, and File3 past the gap survives as it
  // was.
  EXPECT_EQ(prefix.Read(bank), "File3=c\r\n");
}

TEST_F(SerialsLinesTest, EmptyValueEndsTheListAndIsRemovedWithOrWithoutTheLog) {
  for (bool log : {false, true}) {
    SCOPED_TRACE(log ? "log on" : "log off");
    databank::ResetForTests();
    databank::SetIoLog(log);
    prefix.Write(bank, " file1 = a\r\nFile01=x\r\nFileX=y\r\nFile2=\r\nFile3=c\r\nFile1=shadowed\r\n");
    // The empty File2 ends the list at 2 even though File3 follows, and that empty line is dropped
    // from the file. The loop checks that this removal happens whether or not the log is on.
    EXPECT_EQ(databank::NextSerial(bank, " File"), 2);
    EXPECT_EQ(prefix.Read(bank), " file1 = a\r\nFile01=x\r\nFileX=y\r\nFile3=c\r\nFile1=shadowed\r\n");
  }
}

TEST_F(SerialsLinesTest, SerialCacheSeesAnotherProgramsAppend) {
  prefix.Write(bank, "File1=a\r\n");
  // The first answer is cached, and the later write by another program changes the file, so the
  // cache must not answer 2 again.
  EXPECT_EQ(databank::NextSerial(bank, "File"), 2);
  prefix.Write(bank, "File1=a\r\nFile2=b\r\n");
  EXPECT_EQ(databank::NextSerial(bank, "File"), 3);
}

TEST_F(SerialsLinesTest, RemoveAllSerialsMatchesSubstringsAndKeepsOtherLines) {
  prefix.Write(bank, "Title\r\n\r\nFile1=a\r\nFilename=x\r\nProfile=p\r\nOther=o\r\nfile2=b\r\n");
  databank::SetIoLog(true);
  ClearLog();
  (void)databank::RemoveAllSerials(bank, "File");
  EXPECT_EQ(prefix.Read(bank), "Title\r\n\r\nOther=o\r\n");
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], "Database C:\\Data\\Bank serial 1 RemoveAllSerials [File]");
  EXPECT_EQ(log[2], "Swap serial 2 RemoveAllSerials");
  ClearLog();
  (void)databank::RemoveAllSerials("C:\\Data\\None", "File");
  log = LogMessages();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "Database C:\\Data\\None serial  RemoveAllSerials [File] DATABANK NOT FOUND!!");
}

TEST_F(SerialsLinesTest, CreatedDatabankHasTwoMarkerLinesAndLineAccessReadsThem) {
  (void)databank::CreateDatabank(bank);
  const std::string text = prefix.Read(bank);
  ASSERT_EQ(text.rfind("INTERNAL FLAG = EXISTS!\r\nTDS = ", 0), 0u) << text;
  // "TDS = hh:mm:ss MM-DD-YYYY"
  const std::string tds = text.substr(text.find("TDS = ") + 6);
  // The value runs 8 characters of time, a blank, 10 of date and CR LF, so index 2 is the time's
  // first colon and index 11 the date's first dash.
  EXPECT_EQ(tds.size(), 8u + 1 + 10 + 2) << tds;
  EXPECT_EQ(tds[2], ':');
  EXPECT_EQ(tds[11], '-');
  (void)databank::CreateDatabank(bank);
  // A second create on a marked databank changes nothing.
  EXPECT_EQ(prefix.Read(bank), text);

  (void)databank::Set(bank, "K", "v");
  EXPECT_EQ(databank::NumberOfLines(bank), 3);
  EXPECT_EQ(databank::QueryByLineNumber(bank, 1), (databank::LinePair{"INTERNAL FLAG", "EXISTS!"}));
  EXPECT_EQ(databank::QueryByLineNumber(bank, 3), (databank::LinePair{"K", "v"}));
  // A line number past the end gives an empty pair rather than failing.
  EXPECT_EQ(databank::QueryByLineNumber(bank, 4), databank::LinePair{});
  prefix.Write("C:\\Data\\Empty", "");
  EXPECT_EQ(databank::NumberOfLines("C:\\Data\\Empty"), 0);
  EXPECT_EQ(databank::NumberOfLines("C:\\Data\\None"), 0);
}

TEST_F(SerialsLinesTest, LineCountIgnoresOneTrailingEmptyLineAndTitleLinesGiveEmptyPairs) {
  prefix.Write(bank, "Title\r\nA=1\r\n\r\n");
  // Three lines are present, but one trailing empty line is not counted, so the count is 2.
  EXPECT_EQ(databank::NumberOfLines(bank), 2);
  EXPECT_EQ(databank::QueryByLineNumber(bank, 1), databank::LinePair{});
  // A title line in the middle says nothing about the number of lines.
  EXPECT_EQ(databank::NumberOfLines(bank), 2);
  EXPECT_EQ(databank::QueryByLineNumber(bank, 2), (databank::LinePair{"A", "1"}));
}

TEST_F(SerialsLinesTest, AllLinesGivesWhatLineAccessGivesLineByLine) {
  for (const char* bytes : {"Title\r\nA=1\r\n\r\n", "", "A = 1\rB\nC=2", "\r\n\r\nK==v\r\n"}) {
    prefix.Write(bank, bytes);
    // Caches are cleared so each case is read from the file, including a lone CR, a lone LF, no
    // final line end and a value starting with "=".
    databank::ResetForTests();
    std::vector<databank::LinePair> one;
    for (int n = 1; n <= databank::NumberOfLines(bank); ++n) one.push_back(databank::QueryByLineNumber(bank, n));
    EXPECT_EQ(databank::AllLines(bank), one) << bytes;
  }
}

TEST_F(SerialsLinesTest, LineAccessLogsReadsAndCacheHits) {
  prefix.Write(bank, "A = 1\r\n");
  databank::SetIoLog(true);
  ClearLog();
  databank::QueryByLineNumber(bank, 1);
  databank::QueryByLineNumber(bank, 1);
  databank::NumberOfLines(bank);
  auto log = LogMessages();
  ASSERT_EQ(log.size(), 3u);
  // A read from the file logs the pair without its blanks, while the cache hit below logs the line
  // as stored.
  EXPECT_EQ(log[0], "Database C:\\Data\\Bank serial 1 QueryByLineNumber [1] ==>> [A=1]");
  EXPECT_EQ(log[1], "Database C:\\Data\\Bank Query by linenumber [1] ==>> DeCached [A = 1]");
  EXPECT_EQ(log[2], "Database C:\\Data\\Bank serial 1(number of lines) ==>> [1]");
}

TEST_F(SerialsLinesTest, AdoptingAPlainFileAddsMarkersAndKeptDeleteRevives) {
  prefix.Write(bank, "Unreal delete = yes\r\n");
  (void)databank::CreateDatabank(bank);
  const std::string text = prefix.Read(bank);
  // A file without the markers is adopted by putting TDS after its own lines and adding the flag
  // entry after it.
  ASSERT_EQ(text.rfind("Unreal delete = yes\r\nTDS=", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nINTERNAL FLAG=EXISTS!\r\n"), std::string::npos) << text;
  (void)databank::DeleteDatabank(bank);
  // With this entry present, delete keeps the file and only sets the flag to DELETED!, which a
  // later create turns back to EXISTS!.
  ASSERT_TRUE(prefix.Has(bank));
  EXPECT_EQ(databank::Query(bank, "INTERNAL FLAG"), "DELETED!");
  (void)databank::CreateDatabank(bank);
  EXPECT_EQ(databank::Query(bank, "INTERNAL FLAG"), "EXISTS!");
}

TEST_F(SerialsLinesTest, DeleteRemovesTheFile) {
  (void)databank::CreateDatabank(bank);
  (void)databank::DeleteDatabank(bank);
  // Without that entry, delete removes the file, so a later query finds no databank.
  EXPECT_FALSE(prefix.Has(bank));
  databank::SetIoLog(true);
  ClearLog();
  EXPECT_EQ(databank::Query(bank, "INTERNAL FLAG"), "");
  EXPECT_NE(IoLog().find("DATABANK NOT FOUND!!"), std::string::npos);
}

}  // namespace
}  // namespace qor::test
