#include "databank/Databank.h"
#include "messaging/Messaging.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

using namespace qor;
using Strings = std::vector<std::string>;

namespace {

class StatusWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetModules();
  }
  void Node(const std::string& name, const std::string& flag) {
    p.Write("C:\\nodes\\" + name, flag.empty() ? std::string("x=y\r\n") : "INTERNAL FLAG=" + flag + "\r\n");
  }
  test::TempPrefix p{"status"};
  test::FakeMessenger m;
  shell::WindowRegistry reg{m};
};

}  // namespace

TEST_F(StatusWindow, RefreshListsOnlineComputersInEveryBrowser) {
  p.Write("C:\\FileLoc", "QORC Cluster Nodes=C:\\nodes\r\n");
  Node("10.0.0.2", "EXISTS!");
  Node("10.0.0.3", "DELETED!");
  Node("0.0.0.0", "EXISTS!");
  Node("10.0.0.4", "exists");
  Node("plain", "");
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.4");
  auto* serving9 = reg.NewLocal();
  serving9->SetForUserText("10.0.0.9");
  auto* serving2 = reg.NewLocal();
  serving2->SetForUserText("10.0.0.2");
  auto* s = reg.NewStatus();  // swInnit refreshes

  EXPECT_EQ(s->Nodes(), (Strings{"10.0.0.1", "10.0.0.2", "10.0.0.4"}));
  EXPECT_EQ(r->NodeChoices(), (Strings{"10.0.0.1", "10.0.0.2", "10.0.0.4"}));
  EXPECT_EQ(r->NodesText(), "");  // no computer stays chosen
  EXPECT_EQ(serving9->ForUserChoices(), (Strings{"Local", "10.0.0.9", "10.0.0.2", "10.0.0.4"}));
  EXPECT_EQ(serving9->ForUserText(), "10.0.0.9");
  EXPECT_EQ(serving2->ForUserChoices(), (Strings{"Local", "10.0.0.2", "10.0.0.4"}));
  // A new remote browser starts with status window 1's computers.
  EXPECT_EQ(reg.NewRemote()->NodeChoices(), s->Nodes());
}

TEST_F(StatusWindow, WithoutClusterDirectoryOnlyThisComputerIsOnline) {
  auto* s = reg.NewStatus();
  EXPECT_EQ(s->Nodes(), (Strings{"10.0.0.1"}));
}

TEST_F(StatusWindow, NewStatusWindowStartsWithTheUnionOfPendingFiles) {
  auto* s1 = reg.NewStatus();
  s1->AddPending("qor://a/C:\\x");
  s1->AddPending("QOR://A/c:\\X ");
  s1->AddPending("qor://b/C:\\y");
  auto* s2 = reg.NewStatus();
  EXPECT_EQ(s2->Pending(), (Strings{"qor://a/C:\\x", "qor://b/C:\\y"}));
}

TEST_F(StatusWindow, DropRemovesOnlyTheSelectedEntry) {
  auto* s = reg.NewStatus();
  for (const char* u : {"qor://a/C:\\x", "qor://b/C:\\y", "qor://a/C:\\x"}) s->AddPending(u);
  s->DropPendingFile();  // nothing selected
  EXPECT_EQ(s->Pending().size(), 3u);
  s->SelectPending(2);
  s->DropPendingFile();
  EXPECT_EQ(s->Pending(), (Strings{"qor://a/C:\\x", "qor://b/C:\\y"}));
  EXPECT_FALSE(s->SelectedPending());
}

TEST_F(StatusWindow, ArrivedFilesSettleOnePositionPerTickAndReachServedComputers) {
  p.Write("C:\\in\\old.txt", "");
  auto* local = reg.NewLocal();
  local->ChangeDirectory("C:\\in");
  auto* serving = reg.NewLocal();
  serving->SetForUserText("10.0.0.2");
  serving->ChangeDirectory("C:\\in");
  auto* root = reg.NewLocal();
  root->SetForUserText("10.0.0.3");
  root->ChangeDirectory("C:\\");
  auto* s = reg.NewStatus();
  for (const char* u : {"qor://10.0.0.7/C:\\in\\a.txt", "qor://10.0.0.1/C:\\in\\a.txt",
                        "qor://10.0.0.1/C:\\in\\b.txt", "qor://10.0.0.1/C:\\in\\late.txt",
                        "qor://10.0.0.1/C:\\\\r.txt", "qor://10.0.0.1/C:\\r2.txt"})
    s->AddPending(u);
  s->CheckPendingFiles();  // nothing has arrived
  EXPECT_EQ(s->Pending().size(), 6u);
  EXPECT_TRUE(m.sent.empty());

  for (const char* f : {"C:\\in\\a.txt", "C:\\in\\b.txt", "C:\\r.txt", "C:\\r2.txt"}) p.Write(f, "x");
  s->CheckPendingFiles();
  // a.txt settled; b.txt moved into its place and waits; r.txt settled at its position.
  EXPECT_EQ(s->Pending(), (Strings{"qor://10.0.0.7/C:\\in\\a.txt", "qor://10.0.0.1/C:\\in\\b.txt",
                                   "qor://10.0.0.1/C:\\in\\late.txt", "qor://10.0.0.1/C:\\r2.txt"}));
  EXPECT_EQ(local->Rows().size(), 3u);  // relisted: a, b, old
  ASSERT_EQ(m.sent.size(), 2u);
  EXPECT_EQ(m.sent[0].to, "10.0.0.2");
  EXPECT_EQ(m.sent[0].text.rfind("KELO: File list,a.txt)1]TXT file>", 0), 0u);
  EXPECT_NE(m.sent[0].text.find("old.txt)0]"), std::string::npos);
  // The doubled backslash a drop on a root produces matches the browser showing that root.
  EXPECT_EQ(m.sent[1].to, "10.0.0.3");

  m.sent.clear();
  s->CheckPendingFiles();
  // b.txt settles now; so does r2.txt, which a peer's upload into the root names with one
  // backslash after the colon: the browser showing the root is relisted too.
  EXPECT_EQ(s->Pending(), (Strings{"qor://10.0.0.7/C:\\in\\a.txt", "qor://10.0.0.1/C:\\in\\late.txt"}));
  ASSERT_EQ(m.sent.size(), 2u);
  EXPECT_EQ(m.sent[0].to, "10.0.0.2");
  EXPECT_EQ(m.sent[1].to, "10.0.0.3");
}
