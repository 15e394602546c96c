// Computers A and B on one machine, each with its console; B runs `kelodesk --serve` and A
// browses it through its own receiver loop and remote browser model.
#include "host/FileOps.h"
#include "support/BrowsingCluster.h"

#include <gtest/gtest.h>

using namespace qor;
using Strings = std::vector<std::string>;

namespace {

Strings Names(const windows::RemoteBrowserModel& r) {
  Strings n;
  for (const auto& row : r.Rows()) n.push_back(row.text);
  return n;
}

}  // namespace

TEST(EndToEnd, ABrowsesTheDrivesDirectoriesAndFilesOfB) {
  ASSERT_FALSE(test::BinDir().empty());
  test::BrowsingCluster c("e2e");
  ASSERT_TRUE(c.Init());
  for (const char* f : {"zeta.txt", "Alpha.doc", "beta", "gamma.tar.gz"}) c.b.Write(std::string("C:\\data\\") + f, f);
  c.b.Write("C:\\data\\sub\\inner.txt", "in");
  // In the order B lists them.
  const Strings odd{")123]TXT file>", "a]b.txt", "report (final).doc", "x (2).txt", "[br].txt"};
  for (const auto& f : odd) c.b.Write("C:\\odd\\" + f, "odd");
  c.b.Write("C:\\odd\\one,two\\in.txt", "in");
  ASSERT_TRUE(c.Start("2")) << c.ServerLog();

  // This process is computer A.
  test::KeloSide a(c.a);
  auto& reg = a.windows;
  auto& loop = a.loop;
  auto* statusWindow = reg.NewStatus();
  // This computer first, then every node online in the share; A's own console has marked A
  // online too, and A is listed once.
  EXPECT_EQ(statusWindow->Nodes(), (Strings{"A", "B"}));
  auto* r = reg.NewRemote();
  ASSERT_NE(std::find(r->NodeChoices().begin(), r->NodeChoices().end(), "B"), r->NodeChoices().end());

  auto settle = [&](const std::function<bool()>& done) {
    return test::WaitUntil([&] {
      loop.Tick();
      return done();
    });
  };
  r->ChooseNode("B");
  ASSERT_TRUE(settle([&] { return !r->AnyWaiting(); })) << c.ServerLog();
  EXPECT_EQ(r->Drives(), (Strings{"c:", "q:", "z:"}));
  EXPECT_EQ(r->DriveText(), "c:");
  EXPECT_EQ(r->PathText(), "C:\\");

  r->SetPathText("C:\\data");
  r->PressEnter();
  ASSERT_TRUE(settle([&] { return !r->AnyWaiting() && r->Rows().size() == 4; }));
  EXPECT_EQ(r->PathText(), "C:\\data\\");
  EXPECT_EQ(r->Directories(), (Strings{"\\", ".", "..", "sub"}));
  EXPECT_EQ(Names(*r), (Strings{"Alpha.doc", "beta", "gamma.tar.gz", "zeta.txt"}));
  EXPECT_EQ(r->Rows()[2].type, "TAR.GZ file");
  EXPECT_EQ(r->Rows()[3].size, "8");
  // Every record of a message, the last one included, arrives with its "Last Modified".
  for (const auto& row : r->Rows()) EXPECT_FALSE(row.modified.empty()) << row.text;

  r->OpenDirectoryEntry(3);
  ASSERT_TRUE(settle([&] { return !r->AnyWaiting() && r->PathText() == "C:\\data\\sub\\"; }));
  ASSERT_TRUE(settle([&] { return Names(*r) == Strings{"inner.txt"}; }));
  EXPECT_FALSE(r->AnyWaiting());

  // Names with the separators of a record, and a folder with a comma, through B's serving
  // browser and the consoles.
  r->SetPathText("C:\\odd");
  r->PressEnter();
  ASSERT_TRUE(settle([&] { return !r->AnyWaiting() && Names(*r) == odd; })) << testing::PrintToString(Names(*r));
  for (const auto& row : r->Rows()) EXPECT_EQ(row.size, "3") << row.text;
  EXPECT_EQ(r->Rows()[2].type, "DOC file");
  EXPECT_EQ(r->Directories(), (Strings{"\\", ".", "..", "one,two"}));

  // EXIT from another computer is logged and ignored; SIGTERM shuts B down and unregisters it.
  a.messenger.Send("B", "KELO: EXIT");
  ASSERT_TRUE(test::WaitUntil([&] { return c.ServerLog().find("EXIT from A ignored") != std::string::npos; }));
  EXPECT_EQ(c.d.Stop(c.server), 0);
  EXPECT_NE(c.b.Read("C:\\QOR\\Temp\\STATUS").find("KELO running=No"), std::string::npos);
}
