#include "browse/Protocol.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/KeloComputer.h"

#include <gtest/gtest.h>

using namespace qor;
using windows::WindowState;

namespace {

// An organizer listing a file of this computer and one of 10.0.0.9, double-clicked.
class GoToFile : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BecomeKelo(p);
    p.Write("C:\\FileLoc", "STATUS=C:\\st\\STATUS\r\nKELO databanks=C:\\kelo\\DataBanks.loc\r\n");
    p.Write("C:\\st\\STATUS", "Local ID=10.0.0.1\r\nKELO Path=C:\\kelo\\kelodesk.EXE\r\n");
    p.Write("C:\\kelo\\DataBanks.loc", "Collection1=C:\\kelo\\Collection1\r\n");
    p.Write("C:\\data\\here.txt", "1");
    p.Write("C:\\data\\there.txt", "2");
    p.Write("C:\\kelo\\Collection1",
            "File1=qor://10.0.0.1/C:\\data\\here.txt\r\nFile2=qor://10.0.0.9/D:\\far\\away.doc\r\nFile3=loose words\r\n");
  }
  // Counts the focus requests of a window.
  int* Focus(windows::ChildWindow& w) {
    // A deque keeps the address of each counter stable when more are added, so the lambdas can
    // keep their pointers.
    auto* n = &focus.emplace_back(0);
    w.focusRequested.Connect([n] { ++*n; });
    return n;
  }
  test::TempPrefix p{"go-to-file"};
  test::FakeMessenger m;
  shell::WindowRegistry reg{m};
  std::deque<int> focus;
};

}  // namespace

TEST_F(GoToFile, AFileHereShowsInTheFirstLocalBrowserUsedHere) {
  auto* serving = reg.NewLocal();
  auto* local = reg.NewLocal();
  auto* o = reg.NewOrganizer();
  // The first local browser serves another computer, so the second one, although minimized, is the
  // one that must be used.
  serving->SetForUserText("10.0.0.5");
  local->SetState(WindowState::Minimized);
  int* servingFocus = Focus(*serving);
  int* localFocus = Focus(*local);
  const std::string servingDir = serving->DirPath();

  ASSERT_TRUE(o->DoubleClickFile(0));
  EXPECT_EQ(local->DirPath(), "C:\\data");
  // The selection key is the full path followed by "F".
  EXPECT_EQ(local->selection.Keys(), (std::vector<std::string>{"C:\\data\\here.txtF"}));
  EXPECT_EQ(local->State(), WindowState::Normal);
  EXPECT_EQ(*localFocus, 1);
  EXPECT_EQ(serving->DirPath(), servingDir);
  EXPECT_EQ(*servingFocus, 0);

  // Every local browser serving another computer: nothing happens.
  local->SetForUserText("10.0.0.6");
  // When every local browser serves another computer, the double-click still succeeds but the
  // browser neither changes folder nor takes focus.
  local->ChangeDirectory("C:\\");
  ASSERT_TRUE(o->DoubleClickFile(0));
  EXPECT_EQ(local->DirPath(), "C:\\");
  EXPECT_EQ(*localFocus, 1);
}

TEST_F(GoToFile, AFileElsewhereIsAskedForInTheRemoteBrowserOfItsComputer) {
  auto* other = reg.NewRemote();
  auto* remote = reg.NewRemote();
  auto* o = reg.NewOrganizer();
  other->ChooseNode("10.0.0.7");
  remote->ChooseNode(" 10.0.0.9");
  // Rows are keyed by name plus "F"; the selection is moved from near.doc to away.doc.
  remote->InsertRow(0, {"away.docF", "away.doc", "3", "DOC file", "", true});
  remote->InsertRow(1, {"near.docF", "near.doc", "3", "DOC file", "", true});
  remote->SetSelected({1});
  int* remoteFocus = Focus(*remote);
  // Clears earlier traffic so that only the directory request is counted.
  m.sent.clear();

  ASSERT_TRUE(o->DoubleClickFile(1));
  // The path text is the file's folder with a trailing backslash.
  EXPECT_EQ(remote->PathText(), "D:\\far\\");
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0].to, " 10.0.0.9");
  EXPECT_EQ(m.sent[0].text, browse::DirectoryRequest("D:\\far\\"));
  EXPECT_EQ(remote->selection.Keys(), (std::vector<std::string>{"away.docF"}));
  EXPECT_EQ(*remoteFocus, 1);
  EXPECT_EQ(other->PathText(), "");

  // A reference naming no computer: a remote browser that browses nothing is not its browser.
  auto* unset = reg.NewRemote();
  m.sent.clear();
  // "loose words" names no computer, so no browser changes and nothing is sent.
  ASSERT_TRUE(o->DoubleClickFile(2));
  EXPECT_EQ(unset->PathText(), "");
  EXPECT_TRUE(m.sent.empty());
}
