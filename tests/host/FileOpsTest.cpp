/*
 * Tests the host file layer through Windows-style paths kept under a temporary prefix. It covers
 * existence checks, renames and copies that refuse to overwrite, whole and atomic writes, numbered
 * file handles, a buffered line reader, and the clock's log-line and random helpers. Each test
 * makes its own test::TempPrefix, whose Write, Read and Has reach the same files the host
 * functions see, so each result can be checked from both sides.
 */
#include "host/Clock.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "support/TempPrefix.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;
using namespace qor;

TEST(FileOps, ExistsMeansAnOrdinaryVisibleFile) {
  test::TempPrefix p;
  p.Write("C:\\d\\f", "1");
  p.Write("C:\\d\\.hidden", "1");
  EXPECT_TRUE(host::Exists("C:\\d\\f"));
  // Lookup ignores letter case, so the upper-case spelling finds the file written in lower case.
  EXPECT_TRUE(host::Exists("C:\\D\\F"));
  // A name starting with a dot is not reported as existing, even though it was written.
  EXPECT_FALSE(host::Exists("C:\\d\\.hidden"));
  // Exists holds only for files; the folder made by the Write above answers through IsDirectory
  // instead.
  EXPECT_FALSE(host::Exists("C:\\d"));
  EXPECT_TRUE(host::IsDirectory("C:\\d"));
  EXPECT_FALSE(host::Exists("C:\\d\\missing"));
}

TEST(FileOps, RenameNeverReplacesATarget) {
  test::TempPrefix p;
  p.Write("C:\\a", "A");
  p.Write("C:\\b", "B");
  // Rename fails when the target is there and leaves the target's contents as they were.
  EXPECT_FALSE(host::Rename("C:\\a", "C:\\b"));
  EXPECT_EQ(p.Read("C:\\b"), "B");
  EXPECT_TRUE(host::Rename("C:\\a", "C:\\c"));
  EXPECT_EQ(p.Read("C:\\c"), "A");
  EXPECT_FALSE(p.Has("C:\\a"));
}

TEST(FileOps, AppendWriteReadCopyRemove) {
  test::TempPrefix p;
  ASSERT_TRUE(host::Append("C:\\f", "ab"));
  ASSERT_TRUE(host::Append("C:\\f", "cd"));
  EXPECT_EQ(host::ReadWhole("C:\\f").value(), "abcd");
  // The size after two appends is the sum of both: 2 + 2 = 4.
  EXPECT_EQ(host::Stat("C:\\f")->size, 4);
  ASSERT_TRUE(host::Copy("C:\\f", "C:\\g", false));
  EXPECT_EQ(p.Read("C:\\g"), "abcd");
  // With its last argument false, Copy refuses an existing target; with true, below, it replaces
  // it.
  EXPECT_FALSE(host::Copy("C:\\f", "C:\\g", false));
  ASSERT_TRUE(host::WriteWhole("C:\\f", "z"));
  ASSERT_TRUE(host::Copy("C:\\f", "C:\\g", true));
  EXPECT_EQ(p.Read("C:\\g"), "z");
  ASSERT_TRUE(host::WriteAtomic("C:\\h", "new", false));
  // WriteAtomic with false also refuses to replace, so the first text stays.
  EXPECT_FALSE(host::WriteAtomic("C:\\h", "again", false));
  EXPECT_EQ(p.Read("C:\\h"), "new");
  EXPECT_TRUE(host::Remove("C:\\f"));
  // Removing a missing file reports failure, and reading it then gives no value.
  EXPECT_FALSE(host::Remove("C:\\f"));
  EXPECT_FALSE(host::ReadWhole("C:\\f").has_value());
  // No temporaries are left beside the targets.
  for (auto& e : fs::directory_iterator(p.Host("C:\\"))) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST(File, NumbersAreTheLowestFree) {
  test::TempPrefix p;
  p.Write("C:\\f", "x");
  // PeekNextNumber gives the number the next Open will take without taking it, so the expectations
  // below are relative to it.
  const int base = host::File::PeekNextNumber();
  auto a = host::File::Open("C:\\f", host::File::Mode::Read);
  auto b = host::File::Open("C:\\f", host::File::Mode::Read);
  auto c = host::File::Open("C:\\f", host::File::Mode::Read);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->number(), base);
  EXPECT_EQ(c->number(), base + 2);
  // Closing b frees base + 1, and the next Open takes that lowest free number rather than base +
  // 3.
  b->Close();
  auto d = host::File::Open("C:\\f", host::File::Mode::Read);
  EXPECT_EQ(d->number(), base + 1);
  EXPECT_FALSE(host::File::Open("C:\\missing", host::File::Mode::Read));
  // A folder does not open as a file.
  EXPECT_FALSE(host::File::Open("C:\\", host::File::Mode::Read));
}

TEST(LineReader, LinesEndAtCrLfOrLoneCr) {
  test::TempPrefix p;
  const std::string text = std::string("a=1\r\nb\nc\r\rlast") ;
  // Buffers of 1, 2 and 3 bytes make line ends, including the two bytes of a CR LF, fall across
  // refills; 65536 reads everything at once.
  for (size_t buf : {size_t(1), size_t(2), size_t(3), size_t(65536)}) {
    p.Write("C:\\f", text);
    auto f = host::File::Open("C:\\f", host::File::Mode::Read);
    host::LineReader r(*f, buf);
    std::vector<std::string> lines;
    std::vector<std::int64_t> starts;
    std::string l;
    while (r.Next(l)) {
      lines.push_back(l);
      starts.push_back(r.lineStart());
    }
    // A lone LF stays inside its line, so "b\nc" is one line; a lone CR ends a line, so the second
    // CR ends an empty one.
    EXPECT_EQ(lines, (std::vector<std::string>{"a=1", "b\nc", "", "last"})) << buf;
    // Starts are byte offsets: "a=1\r\n" spans 0 to 4, so "b\nc" starts at 5; it and its CR span 5
    // to 8, so the empty line starts at 9 and "last" at 10.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 5, 9, 10})) << buf;
  }
  p.Write("C:\\g", "x\r\n");
  auto g = host::File::Open("C:\\g", host::File::Mode::Read);
  // With a 2-byte buffer the CR ends the first fill and its LF arrives in the next; the pair still
  // ends one line, and no empty line follows.
  host::LineReader r(*g, 2);
  std::string l;
  EXPECT_TRUE(r.Next(l));
  EXPECT_EQ(l, "x");
  EXPECT_FALSE(r.Next(l));
}

TEST(Clock, LogLineShape) {
  // FractionText writes the fractional part without a leading zero and gives nothing for zero.
  EXPECT_EQ(host::FractionText(0.25), ".25");
  EXPECT_EQ(host::FractionText(0.0), "");
  EXPECT_EQ(host::FractionText(0.5), ".5");
  const std::string line = host::LogLine("hello");
  // The expected shape is two digits, two digits and four digits, a time, an optional fraction,
  // then "| " and the text.
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d(\.\S+)?\| hello)"))) << line;
  host::Randomize(7);
  const float a = host::Rnd();
  // Reseeding with the same value repeats the sequence, and each value lies in [0, 1).
  host::Randomize(7);
  EXPECT_EQ(host::Rnd(), a);
  EXPECT_GE(a, 0.0f);
  EXPECT_LT(a, 1.0f);
}
