// `qor nodes` as a user runs it: the computers of a cluster, which are online and since when.
#include "admin/ProgramRun.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor;

TEST(QorNodes, ListsTheComputersOfTheClusterOnlineOrNot) {
  test::TempPrefix a("nodes-a"), b("nodes-b");
  const std::string share = a.MakeHostDir("share"), scratch = a.MakeHostDir("scratch");
  const auto on = [&](const test::TempPrefix& who, const std::vector<std::string>& args) {
    return test::RunProgram(args, {{"QOR_PREFIX", who.prefix()}});
  };
  ASSERT_EQ(on(a, {"qor", "init", "--id", "A", "--cluster", share}).exitCode, 0);
  ASSERT_EQ(on(b, {"qor", "init", "--id", "B", "--cluster", share}).exitCode, 0);
  test::Daemons d;
  ASSERT_GT(d.Start(a, {"qorc", "--poll-ms", "5"}, scratch + "/qorc-a"), 0);
  std::string text;
  ASSERT_TRUE(test::WaitUntil([&] {
    text = on(b, {"qor", "nodes"}).out;
    return text.find("A  online   since ") == 0;
  })) << text;
  EXPECT_NE(text.find("\nB  offline  since "), std::string::npos) << text;
  EXPECT_NE(text.find("(this computer)"), text.find("A  online")) << text;
  EXPECT_EQ(test::LineCount(text), 2);
  const test::ProgramRun json = on(b, {"qor", "nodes", "--json"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_NE(json.out.find("{\"computer\": \"A\", \"online\": true, \"since\": \""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"computer\": \"B\", \"online\": false, \"since\": \""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"this\": true}\n]"), std::string::npos) << json.out;

  // A computer whose share is not there says so rather than listing nobody.
  fs::rename(share, share + ".away");
  const test::ProgramRun away = on(a, {"qor", "nodes"});
  fs::rename(share + ".away", share);
  EXPECT_EQ(away.exitCode, 1);
  EXPECT_NE(away.err.find("is the share mounted?"), std::string::npos) << away.err;
}
