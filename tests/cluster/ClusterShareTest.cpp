// The cluster share: names that may become folders, and who counts as online.
#include "cluster/ClusterShare.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

using namespace qor;
using cluster::ClusterShare;

TEST(ClusterShareNames, OnlyPlainNamesBecomeFolders) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"10.0.0.7", "10.0.0.7"}, {"  hostb ", "hostb"}, {"", ""},          {"   ", ""},
      {"..", ""},               {".", ""},             {"a\\b", ""},      {"a/b", ""},
      {"C:", ""},               {"x*", ""},            {"a\r\nb", ""},    {".hidden", ""},
      {"k=v", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ClusterShare::SafeName(c.address), c.name) << "[" << c.address << "]";
}

TEST(ClusterShareNodes, OnlineWhenTheFirstFlagLineHoldsExists) {
  test::TempPrefix p;
  struct Case {
    const char* node;
    bool online;
  } cases[] = {
      {"INTERNAL FLAG = EXISTS!\r\nTDS = 12:00:00 12-13-2026\r\n", true},
      {"TDS = x\r\n  internal flag=exists\r\n", true},
      {"INTERNAL FLAG = DELETED!\r\n", false},
      {"INTERNAL FLAG =\r\nINTERNAL FLAG = EXISTS!\r\n", false},  // the first line decides, as a query
      {"FLAG = EXISTS!\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    p.Write("C:\\Nodes\\HOST", c.node);
    EXPECT_EQ(ClusterShare::NodeIsOnline("C:\\Nodes\\HOST"), c.online) << c.node;
    // Only read: the node file belongs to the computer it names.
    EXPECT_EQ(p.Read("C:\\Nodes\\HOST"), c.node);
  }
  EXPECT_FALSE(ClusterShare::NodeIsOnline("C:\\Nodes\\MISSING"));
  EXPECT_FALSE(ClusterShare::NodeIsOnline(""));
}

TEST(ClusterShareNodes, ANodeReplacedWithinTheSameStampIsReadAfresh) {
  test::TempPrefix p;
  const ClusterShare share("C:\\Nodes");
  // A share without its nodes folder is one that is not mounted: nothing is written there.
  EXPECT_FALSE(share.Reachable());
  EXPECT_FALSE(share.MarkNode("HOSTB", true));
  EXPECT_FALSE(p.Has("C:\\Nodes"));
  p.Write("C:\\Nodes\\.made", "");  // as `qor init` makes it
  ASSERT_TRUE(share.MarkNode("HOSTB", true));
  EXPECT_TRUE(share.IsOnline("hostb"));
  // "DELETED!" and "EXISTS!" have the same length: a cache keyed on the file's stamp could
  // keep the old answer.
  ASSERT_TRUE(share.MarkNode("HOSTB", false));
  EXPECT_FALSE(share.IsOnline("HOSTB"));
  EXPECT_TRUE(share.IsMember("HOSTB"));
}
