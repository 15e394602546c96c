// `qor init` run in this process: what it writes, what it leaves alone, its options.
#include "cluster/ClusterShare.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "setup/ComputerSetup.h"
#include "status/Status.h"
#include "support/InitializedComputer.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace qor;
using cluster::ClusterShare;
using setup::ComputerSetup;
using test::InitializedComputer;
using test::ResetModules;

// The fixture has already run init once, so these checks see what the first run wrote.
TEST_F(InitializedComputer, InitWritesTheFamilyLocationsAndIsIdempotent) {
  EXPECT_EQ(FileLoc("OSKA_COMM"), ComputerSetup::kMessagingDir);
  EXPECT_EQ(FileLoc("QORC PO Input"), ComputerSetup::kConsoleInput);
  // QOR names the temporary folder when set (the suite may put it on another file system).
  const std::string temp = p.TempOnOtherFileSystem() ? host::Env("QOR") : ComputerSetup::kTemporaryPath;
  EXPECT_EQ(FileLoc("Temporary path"), temp);
  EXPECT_EQ(FileLoc("STATUS"), temp + "\\STATUS");
  // Init writes a Viewer.nfo command set whose next free Command number is 4.
  EXPECT_EQ(databank::NextSerial(FileLoc("General command sets") + "Viewer.nfo", "Command"), 4);
  EXPECT_EQ(status::LocalId(), "HOST1");
  EXPECT_TRUE(host::IsDirectory(ComputerSetup::kMessagingDir));
  const ClusterShare share(FileLoc("QORC Cluster Nodes"));
  // Membership is found for lowercase "host1" although the id is HOST1, and init does not mark the
  // host online.
  EXPECT_TRUE(share.IsMember("host1"));
  EXPECT_FALSE(share.IsOnline("HOST1"));

  // A value set by hand survives a second run; an option that names a value replaces it.
  (void)databank::Set(databank::kFileLoc, "OSKA_COMM", "C:\\Mine");
  ResetModules();
  std::ostringstream out, err;
  setup::SetupOptions again;
  ASSERT_EQ(ComputerSetup::Run(again, out, err), 0) << err.str();
  // A second run with no options creates no FileLoc entry and reports each kept value as "left
  // alone".
  EXPECT_EQ(out.str().find("created     FileLoc"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("left alone  FileLoc \"OSKA_COMM\" = C:\\Mine"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("left alone  STATUS \"Local ID\" = HOST1"), std::string::npos);
  EXPECT_EQ(FileLoc("OSKA_COMM"), "C:\\Mine");

  ResetModules();
  setup::SetupOptions rename;
  // Giving an id and a cluster folder replaces the stored ones, and the output reports them as
  // "changed".
  rename.id = "HOST2";
  rename.clusterDir = p.MakeHostDir("share");
  std::ostringstream out2;
  ASSERT_EQ(ComputerSetup::Run(rename, out2, err), 0) << err.str();
  ResetModules();
  EXPECT_EQ(status::LocalId(), "HOST2");
  // The cluster folder is reached as Q:, so the nodes entry becomes Q:\Nodes and per-host Inbox
  // and Spool folders are made under it.
  EXPECT_EQ(FileLoc("QORC Cluster Nodes"), "Q:\\Nodes");
  EXPECT_NE(out2.str().find("changed     FileLoc \"QORC Cluster Nodes\""), std::string::npos) << out2.str();
  EXPECT_TRUE(host::IsDirectory("Q:\\Inbox\\HOST2"));
  EXPECT_TRUE(host::IsDirectory("Q:\\Spool\\HOST2"));
}

TEST(InitOptions, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--id"}, {"--id", "a/b"}, {"--id", "0.0.0.0"}, {"--drive", "D"}, {"--drive", "1=/x"}, {"--bogus"},
      {"--cluster", ""}};
  for (const auto& args : bad) {
    setup::SetupOptions o;
    std::string error;
    EXPECT_FALSE(ComputerSetup::ParseArgs(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  setup::SetupOptions o;
  std::string error;
  // Both "--id=B" and a separate value are accepted, and the drive letter "d" is stored uppercase.
  ASSERT_TRUE(ComputerSetup::ParseArgs({"--id=B", "--drive", "d=/srv", "--cluster", "/share"}, o, error)) << error;
  EXPECT_EQ(o.id, "B");
  ASSERT_EQ(o.drives.size(), 1u);
  EXPECT_EQ(o.drives[0].first, 'D');
  EXPECT_EQ(o.clusterDir, "/share");
}
