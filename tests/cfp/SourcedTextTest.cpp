/*
 * Tests AddSource and SplitSource, which put the sender's address on a text as a "SET SOURCE =
 * addr" CR LF header and take it back off. AddSource puts kHere in place of an unknown or blank
 * sender and writes the resolved address back into its argument. SplitSource falls back to kHere
 * when the header is missing. The last test shows that the pair survives a trip through a real
 * queue.
 */
#include "CfpFixture.h"

using namespace qor;

// This computer's address, as the messaging layer passes it in from STATUS.
constexpr const char* kHere = "10.0.0.9";

class SourcedText : public test::CfpFixture {};

TEST_F(SourcedText, AddSourceFillsInThisComputerForAnUnknownSender) {
  // An all-zero address, an empty one and a padded one all count as unknown; each is replaced, and
  // the caller's string is updated too.
  for (const char* unknown : {"0.0.0.0", "", "  0.0.0.0 "}) {
    std::string source = unknown;
    EXPECT_EQ(cfp::AddSource(source, "x", kHere), "SET SOURCE = 10.0.0.9\r\nx");
    EXPECT_EQ(source, "10.0.0.9");
  }
  std::string source = "10.0.0.7";
  EXPECT_EQ(cfp::AddSource(source, "x", kHere), "SET SOURCE = 10.0.0.7\r\nx");
  // A text of blanks yields an empty string, so there is nothing to send.
  EXPECT_EQ(cfp::AddSource(source, "   ", kHere), "");
}

TEST_F(SourcedText, SplitSourceTable) {
  struct Case {
    std::string entry;
    cfp::SourcedText expected;
  } cases[] = {
      {"set source = 10.0.0.7\r\nhello\r\n", {"10.0.0.7", "hello"}},
      {"hello", {"10.0.0.9", "hello"}},
      {"hello\r\n", {"10.0.0.9", "hello\r\n"}},
      // Blanks go, then one CR LF at each end; tabs and further line ends stay.
      {"SET SOURCE=a\r\n  \r\n\tbody\r\n\r\n  ", {"a", "\tbody\r\n"}},
      {"SET SOURCE = b\r\n", {"b", ""}},
      {"SET SOURCE = c", {"c", ""}},
      {"SET SOURCE\r\nx=1\r\n", {"0.0.0.0", "x=1"}},
      {"SET SOURCEFUL = d\r\ntext", {"d", "text"}},
  };
  for (const auto& c : cases) EXPECT_EQ(cfp::SplitSource(c.entry, kHere), c.expected) << c.entry;
}

TEST_F(SourcedText, AddedSourceSplitsBackAfterTheQueue) {
  std::string source = "10.0.0.7";
  std::string path = "C:\\in.POF";
  // WriteEntry's result converts to true when the entry was stored.
  EXPECT_TRUE(cfp::WriteEntry(path, cfp::AddSource(source, "KELO: Access please", kHere)));
  // The read adds a trailing CR LF, which SplitSource strips, so the body comes back exactly as it
  // was written.
  const auto split = cfp::SplitSource(cfp::ReadTopEntry(path), kHere);
  EXPECT_EQ(split, (cfp::SourcedText{"10.0.0.7", "KELO: Access please"}));
}
