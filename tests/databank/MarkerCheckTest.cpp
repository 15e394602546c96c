// The browser's question whether a file is a databank: same answer as a query of the marker for
// real databanks, never a write, and bounded for anything else a folder may hold.
#include "DatabankFixture.h"

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::test {
namespace {

using namespace qor;

class MarkerCheckTest : public DatabankFixture {};

// Bytes this process has read so far, as the kernel counts them.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long v = 0;
  while (io >> name >> v)
    if (name == "rchar:") return v;
  return -1;
}

TEST_F(MarkerCheckTest, AnswersAsTheMarkerReadsAndNeverWrites) {
  struct Case {
    const char* what;
    std::string bytes;
    bool databank;
  };
  const Case cases[] = {
      {"made by the store", "INTERNAL FLAG = EXISTS!\r\nTDS = 10:00:00 01-01-2024\r\n", true},
      {"marked deleted", "INTERNAL FLAG =DELETED!\r\n", true},
      {"adopted, marker last", "Title\r\nA=1\r\nB=2\r\nINTERNAL FLAG=EXISTS!\r\n", true},
      {"key in another case, lone CR ends", "A=1\rinternal flag=x\r", true},
      {"last line without ending", "A=1\r\nINTERNAL FLAG=EXISTS!", true},
      {"empty marker", "A=1\r\nINTERNAL FLAG=\r\nB=2\r\n", false},
      {"first marker empty", "INTERNAL FLAG=\r\nINTERNAL FLAG=EXISTS!\r\n", false},
      {"no marker", "A=1\r\nB=2\r\n", false},
      {"a NUL byte", std::string("A=1\r\n\0\r\nINTERNAL FLAG=EXISTS!\r\n", 30), false},
      {"first block without entries", std::string(70000, 'x') + "\r\nINTERNAL FLAG=EXISTS!\r\n", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prefix.Write(bank, c.bytes);
    EXPECT_EQ(databank::IsMarkedDatabank(bank), c.databank);
    EXPECT_EQ(prefix.Read(bank), c.bytes);  // an empty marker stays: browsing never writes
  }
  EXPECT_FALSE(databank::IsMarkedDatabank("C:\\Data\\Missing"));
  prefix.Write("C:\\Data\\.hidden", "INTERNAL FLAG=EXISTS!\r\n");
  EXPECT_FALSE(databank::IsMarkedDatabank("C:\\Data\\.hidden"));
}

TEST_F(MarkerCheckTest, SpecialFilesAndBigFilesCostABoundedRead) {
  const std::string dir = prefix.Host("C:\\Data");
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);  // opening it to read would wait forever
  ASSERT_EQ(::symlink("/dev/zero", (dir + "/zero").c_str()), 0);
  EXPECT_FALSE(databank::IsMarkedDatabank("C:\\Data\\pipe"));
  EXPECT_FALSE(databank::IsMarkedDatabank("C:\\Data\\zero"));

  // A big text of entries without the marker is read no further than the bound.
  std::string big;
  for (int i = 0; big.size() < (24u << 20); ++i) big += "Key" + std::to_string(i) + "=some value\r\n";
  prefix.Write("C:\\Data\\big", big);
  std::string binary(24u << 20, '\x7f');
  binary[10] = '\0';
  prefix.Write("C:\\Data\\binary", binary);
  const long long before = BytesRead();
  EXPECT_FALSE(databank::IsMarkedDatabank("C:\\Data\\big"));
  EXPECT_FALSE(databank::IsMarkedDatabank("C:\\Data\\binary"));
  const long long read = BytesRead() - before;
  EXPECT_LT(read, (5LL << 20) + (64LL << 10)) << read;
}

}  // namespace
}  // namespace qor::test
