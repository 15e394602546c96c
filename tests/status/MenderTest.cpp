// The STATUS repair: the first entry of each key stays, everything a read never sees goes.
#include "databank/Databank.h"
#include "host/FileOps.h"
#include "status/StatusMender.h"
#include "support/InitializedComputer.h"

#include <gtest/gtest.h>

using namespace qor;
using test::InitializedComputer;

// The first entries read "Local ID=HOST1" and "KELO running=Yes". They are followed by a blank
// line, a whitespace-only line, a line with no '=', a line with an empty key, and two "Empty"
// entries. After them come 2000 repeated pairs that a read never reaches, and a final "Last=1".
TEST_F(InitializedComputer, MenderKeepsTheFirstEntryOfEachKey) {
  const std::string statusPath = FileLoc("STATUS");
  std::string big = "Local ID=HOST1\r\n\r\nKELO running=Yes\r\n   \r\ngarbage line\r\n=orphan\r\nEmpty=\r\nEmpty=later\r\n";
  // The lower-case "kelo running" repeats count as the same key as "KELO running", since the query
  // still expects Yes.
  for (int i = 0; i < 2000; ++i) big += "kelo running=No\r\nLocal ID=other\r\n";
  big += "Last=1\r\n";
  ASSERT_TRUE(host::WriteWhole(statusPath, big));
  // MarkRunning brackets the repair, so afterwards "Mender running" must read No.
  status::StatusMender::MarkRunning(statusPath, true);
  const auto r = status::StatusMender::Mend(statusPath);
  status::StatusMender::MarkRunning(statusPath, false);
  ASSERT_TRUE(r.done) << r.problem;
  // Resetting the databank makes the queries read the mended file and not a cached copy.
  databank::ResetForTests();
  EXPECT_EQ(databank::Query(statusPath, "KELO running"), "Yes");
  EXPECT_EQ(databank::Query(statusPath, "Local ID"), "HOST1");
  EXPECT_EQ(databank::Query(statusPath, "Last"), "1");
  EXPECT_EQ(databank::Query(statusPath, "Empty"), "");
  EXPECT_EQ(databank::Query(statusPath, "Mender running"), "No");
  const std::string after = host::ReadWhole(statusPath).value();
  // The 4000 duplicate lines are gone, which is what brings the file under 300 bytes.
  EXPECT_LT(after.size(), 300u);
  EXPECT_EQ(after.find("garbage"), std::string::npos);
  EXPECT_EQ(after.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(after.find("orphan"), std::string::npos);
  // Mend must leave no "DSP." work file behind in the temporary directory.
  const auto temp = host::List(databank::TemporaryDirectory()).value();
  for (const auto& e : temp)
    EXPECT_NE(e.name.rfind("DSP.", 0), 0u) << "swap file left: " << e.name;
}
