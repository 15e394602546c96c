// New folders (F7), renames (F2) and moves (Shift+drag, cut and paste) as the browsers ask for
// them, without a display: the requests, the names refused, what the status windows list and
// how a remote browser follows its jobs.
#include "host/Prefix.h"
#include "shell/WindowRegistry.h"
#include "support/FakeJobSource.h"
#include "support/FakeMessenger.h"
#include "support/Files.h"
#include "support/KeloComputer.h"
#include "windows/DropController.h"
#include "windows/FileWork.h"

#include <deque>
#include <gtest/gtest.h>

using namespace qor;
using Strings = std::vector<std::string>;
using State = transfer::JobRecord::State;

namespace {

struct Answers : windows::Question {
  std::deque<std::optional<std::string>> typed;  // what the user types, in turn
  Strings asked, told;
  int beeps = 0;
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void Warn(const std::string& text, const std::string& title) override { told.push_back(title + ": " + text); }
  std::optional<std::string> AskText(const std::string& text, const std::string&, const std::string& initial) override {
    asked.push_back(text + " [" + initial + "]");
    if (typed.empty()) return std::nullopt;
    auto t = typed.front();
    typed.pop_front();
    return t;
  }
  void Beep() override { ++beeps; }
};

// This computer is 10.0.0.1, showing C:\in in a local browser and B's C:\drop\ in a remote one.
class FileWork : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BecomeKelo(p);
    p.Write("C:\\FileLoc", "STATUS=C:\\st\\STATUS\r\n");
    p.Write("C:\\st\\STATUS", "Local ID=10.0.0.1\r\nKELO running=Yes\r\n");
    for (const char* f : {"C:\\in\\keep.txt", "C:\\in\\sub\\x.txt", "C:\\src\\a.txt"}) p.Write(f, f);
    reg.SetJobSource(&jobs);
    status = reg.NewStatus();
    local = reg.NewLocal();
    local->ChangeDirectory("C:\\in");
    remote = reg.NewRemote();
    remote->ChooseNode("B");
    remote->ClearDrives();
    remote->AddDrive("C:");
    remote->DrivesAnswered();
    remote->SetPathText("C:\\drop");
    remote->ClearRows();
    remote->InsertRow(0, browse::FileRow{"r.txtF", "r.txt", "1", "TXT file", ""});
    remote->RowsAnswered();
    remote->ClearDirectories();
    for (const char* d : {"\\", ".", "..", "Old"}) remote->AddDirectory(d);
    remote->DirectoriesAnswered();
    m.sent.clear();
  }
  std::string JobOf(std::size_t i) const { return i < m.options.size() ? m.options[i].jobId : std::string(); }

  test::TempPrefix p{"filework"};
  test::FakeMessenger m;  // LocalId 10.0.0.1
  test::FakeJobSource jobs;
  Answers q;
  shell::WindowRegistry reg{m};
  windows::DropController drops{reg, m, q};
  windows::FileWorkController work{reg, m, q};
  windows::StatusWindowModel* status = nullptr;
  windows::LocalBrowserModel* local = nullptr;
  windows::RemoteBrowserModel* remote = nullptr;
};

}  // namespace

TEST_F(FileWork, NewFoldersAreAskedOfTheServiceUnderAJobTheStatusWindowLists) {
  q.typed = {"Work", "Far"};
  EXPECT_TRUE(work.NewFolder(*local));
  EXPECT_TRUE(work.NewFolder(*remote));
  EXPECT_EQ(m.fileOps, (Strings{"mkdir 10.0.0.1 C:\\in\\Work", "mkdir B C:\\drop\\Far"}));
  EXPECT_FALSE(JobOf(0).empty());
  EXPECT_NE(JobOf(0), JobOf(1));
  EXPECT_EQ(status->Pending(), (Strings{"qor://10.0.0.1/C:\\in\\Work", "qor://B/C:\\drop\\Far"}));
  EXPECT_EQ(q.asked.front(), "Name of the new folder in C:\\in on 10.0.0.1: [New folder]");
}

TEST_F(FileWork, ANameThatCannotBeIsRefusedSayingWhyAndNothingIsAsked) {
  const struct {
    std::optional<std::string> typed;
    const char* told;  // "" for nothing told
  } cases[] = {
      {std::nullopt, ""},  // cancelled
      {"New folder", ""},  // left as it was
      {"a:b", "\"a:b\" holds one of"},
      {".hidden", "begins with a dot"},
      {"CON", "device"},
      {"x\x1b[2J", "control character"},
      {"", "empty"},
  };
  for (const auto& c : cases) {
    q.typed = {c.typed};
    q.told.clear();
    EXPECT_FALSE(work.NewFolder(*local));
    if (*c.told) {
      ASSERT_EQ(q.told.size(), 1u);
      EXPECT_NE(q.told[0].find(c.told), std::string::npos) << q.told[0];
      EXPECT_NE(q.told[0].find("Nothing was changed"), std::string::npos);
    } else {
      EXPECT_TRUE(q.told.empty());
    }
  }
  EXPECT_TRUE(m.fileOps.empty());
  EXPECT_TRUE(status->Pending().empty());
}

TEST_F(FileWork, RenameTakesOneSelectedFileOrASubdirectory) {
  // Nothing selected, or two: the beep.
  EXPECT_FALSE(work.Rename(*local));
  EXPECT_FALSE(work.Rename(*remote, std::size_t{1}));  // "." names no folder to rename
  EXPECT_EQ(q.beeps, 2);
  local->SetSelected({0});
  q.typed = {"kept.txt", "Sub2", "s.txt", "New"};
  EXPECT_TRUE(work.Rename(*local));
  EXPECT_TRUE(work.Rename(*local, std::string("C:\\in\\sub")));
  remote->SetSelected({0});
  EXPECT_TRUE(work.Rename(*remote));
  EXPECT_TRUE(work.Rename(*remote, std::size_t{3}));
  EXPECT_EQ(m.fileOps, (Strings{"rename 10.0.0.1 C:\\in\\keep.txt -> C:\\in\\kept.txt",
                                "rename 10.0.0.1 C:\\in\\sub -> C:\\in\\Sub2", "rename B C:\\drop\\r.txt -> C:\\drop\\s.txt",
                                "rename B C:\\drop\\Old -> C:\\drop\\New"}));
  EXPECT_EQ(q.asked[0], "New name of the file C:\\in\\keep.txt on 10.0.0.1: [keep.txt]");
  // The directory shown itself, or one above it, is not renamed from its own window.
  EXPECT_FALSE(work.Rename(*local, std::string("C:\\in")));
  EXPECT_EQ(q.beeps, 3);
}

TEST_F(FileWork, ARemoteBrowserSaysWhatFailedAndListsItsDirectoryAgainOnceItsJobsEnded) {
  q.typed = {"Far", "Near"};
  ASSERT_TRUE(work.NewFolder(*remote));
  ASSERT_TRUE(work.NewFolder(*remote));
  const std::string failed = JobOf(0), done = JobOf(1);
  m.sent.clear();  // the notices of the folders on their way
  auto rec = [](const std::string& id, const char* path, State s, const char* reason) {
    transfer::JobRecord r = test::CopyRecord(id, "B", "", "B", path, s);
    r.action = "MakeFolder";
    r.reason = reason;
    return r;
  };
  jobs.Publish({rec(failed, "C:\\drop\\Far", State::Copying, ""), rec(done, "C:\\drop\\Near", State::Queued, "")});
  remote->Check();
  EXPECT_EQ(remote->FileWorkUnderWay(), 2u);
  EXPECT_TRUE(m.sent.empty());
  jobs.Publish({rec(failed, "C:\\drop\\Far", State::Failed, "a folder of that name is there already: C:\\drop\\Far"),
                rec(done, "C:\\drop\\Near", State::Arrived, "")});
  remote->Check();
  EXPECT_EQ(remote->FileWorkUnderWay(), 0u);
  EXPECT_EQ(remote->Notice(),
            "Not done: New folder C:\\drop\\Far on B (a folder of that name is there already: C:\\drop\\Far)");
  // The directory is asked for again, to show the new folder.
  ASSERT_FALSE(m.sent.empty());
  EXPECT_EQ(m.sent.back().to, "B");
}

TEST_F(FileWork, MovesByShiftDropAndByCutAndPaste) {
  drops.DropOnRemote(*remote, {"C:\\src\\a.txt"}, /*move=*/true);
  EXPECT_EQ(m.fileOps, (Strings{"move upload B C:\\src\\a.txt -> C:\\drop\\a.txt"}));
  EXPECT_TRUE(m.transfers.empty());
  // Cut in the remote browser, pasted in the local one: fetched here, then gone there.
  remote->SetSelected({0});
  drops.Cut(windows::DragEntries(*remote));
  drops.PasteOnLocal(*local);
  EXPECT_EQ(m.fileOps.back(), "move download  qor://B/C:\\drop\\r.txt -> C:\\in\\r.txt");
  EXPECT_EQ(status->Pending().back(), "qor://10.0.0.1/C:\\in\\r.txt");
  // A paste moves once: a second has nothing to move.
  drops.PasteOnLocal(*local);
  EXPECT_EQ(q.beeps, 1);
  EXPECT_EQ(m.fileOps.size(), 2u);
}
