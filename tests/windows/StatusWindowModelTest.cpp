#include "databank/Databank.h"
#include "host/Clock.h"
#include "messaging/Messaging.h"
#include "shell/WindowRegistry.h"
#include "support/FakeJobSource.h"
#include "support/FakeMessenger.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"
#include "support/Wait.h"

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

TEST_F(StatusWindow, RefreshListsOnlineComputersOnceInEveryBrowserAndKeepsEachBrowsersComputer) {
  p.Write("C:\\FileLoc", "QORC Cluster Nodes=C:\\nodes\r\n");
  Node("10.0.0.1", "EXISTS!");  // this computer's own node file
  Node("10.0.0.2", "EXISTS!");
  Node("10.0.0.3", "DELETED!");
  Node("0.0.0.0", "EXISTS!");
  Node("10.0.0.4", "exists");
  Node("plain", "");
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.4");
  auto* gone = reg.NewRemote();
  gone->ChooseNode("10.0.0.3");
  auto* serving9 = reg.NewLocal();
  serving9->SetForUserText("10.0.0.9");
  auto* serving2 = reg.NewLocal();
  serving2->SetForUserText("10.0.0.2");
  auto* s = reg.NewStatus();  // swInnit refreshes

  const Strings online{"10.0.0.1", "10.0.0.2", "10.0.0.4"};
  EXPECT_EQ(s->Nodes(), online);
  EXPECT_EQ(r->NodeChoices(), online);
  // Still online: still browsed, with nothing to say.
  EXPECT_EQ(r->NodesText(), "10.0.0.4");
  EXPECT_EQ(r->Notice(), "");
  // No longer online: no longer chosen, and the window says so.
  EXPECT_EQ(gone->NodesText(), "");
  EXPECT_EQ(gone->Notice(), "10.0.0.3 is no longer online: choose a computer under \"Browse on:\".");
  EXPECT_EQ(serving9->ForUserChoices(), (Strings{"Local", "10.0.0.9", "10.0.0.1", "10.0.0.2", "10.0.0.4"}));
  EXPECT_EQ(serving9->ForUserText(), "10.0.0.9");
  EXPECT_EQ(serving2->ForUserChoices(), (Strings{"Local", "10.0.0.2", "10.0.0.1", "10.0.0.4"}));
  // A new remote browser starts with status window 1's computers.
  EXPECT_EQ(reg.NewRemote()->NodeChoices(), s->Nodes());
  // Refreshing again, or a second status window, changes none of it.
  s->RefreshNodes();
  reg.NewStatus();
  EXPECT_EQ(r->NodesText(), "10.0.0.4");
  EXPECT_EQ(r->NodeChoices(), online);
  EXPECT_EQ(serving2->ForUserChoices(), (Strings{"Local", "10.0.0.2", "10.0.0.1", "10.0.0.4"}));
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

// An arrived file is settled once: the browsers showing its directory are listed again and the
// computers they serve get the new listing. Its row stays, saying so, until it is dropped or
// forgotten.
TEST_F(StatusWindow, ArrivedFilesSettleOnceReachServedComputersAndStayListed) {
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
  EXPECT_EQ(s->Pending().size(), 6u);
  using Phase = windows::StatusWindowModel::Phase;
  const Phase phases[] = {Phase::Waiting, Phase::Arrived, Phase::Arrived, Phase::Waiting, Phase::Arrived, Phase::Arrived};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s->Rows()[i].phase, phases[i]) << i;
  EXPECT_EQ(s->Rows()[1].cells[windows::StatusWindowModel::kState], "Arrived");
  EXPECT_EQ(local->Rows().size(), 3u);  // relisted: a, b, old
  // a.txt and b.txt each send C:\in's listing; r.txt (the doubled backslash a drop on a root
  // produces) and r2.txt (a peer's upload into the root names it with one) reach the browser
  // showing the root.
  Strings to;
  for (const auto& sent : m.sent) to.push_back(sent.to);
  EXPECT_EQ(to, (Strings{"10.0.0.2", "10.0.0.2", "10.0.0.3", "10.0.0.3"}));
  EXPECT_EQ(m.sent[0].text.rfind("KELO: File list,a.txt)1]TXT file>", 0), 0u);
  EXPECT_NE(m.sent[1].text.find("old.txt)0]"), std::string::npos);

  // Settled once: the next tick sends nothing again.
  m.sent.clear();
  s->CheckPendingFiles();
  EXPECT_TRUE(m.sent.empty());
  // A new status window takes only the files still on their way.
  auto* s2 = reg.NewStatus();
  EXPECT_EQ(s2->Pending(), (Strings{"qor://10.0.0.7/C:\\in\\a.txt", "qor://10.0.0.1/C:\\in\\late.txt"}));
}

// --- following transfer jobs

namespace {

using State = transfer::JobRecord::State;
using windows::StatusWindowModel;
using Phase = StatusWindowModel::Phase;

class FollowingJobs : public StatusWindow {
 protected:
  void SetUp() override {
    StatusWindow::SetUp();
    reg.SetJobSource(&jobs);
    s = reg.NewStatus();
    s->rowEvents.changed.Connect([this](std::size_t f, std::size_t l) { changed.push_back({f, l}); });
  }
  // A file this computer asked for: upload to B or download from B, under job id.
  browse::PendingFile Upload(const std::string& id, const std::string& to) {
    const browse::TransferAsk ask{browse::TransferAsk::Kind::Upload, "B", "C:\\src\\x.bin", messaging::kPlainPath, to, {id, "KeepBoth"}};
    return {messaging::MakeUrl("B", to), id, ask};
  }
  browse::PendingFile Download(const std::string& id, const std::string& to) {
    const browse::TransferAsk ask{browse::TransferAsk::Kind::Download, "", "qor://B/C:\\far\\x.bin", messaging::kPathIsUrl, to,
                                  {id, "Replace"}};
    return {messaging::MakeUrl("10.0.0.1", to), id, ask};
  }
  const StatusWindowModel::Row& Row(std::size_t i) { return s->Rows().at(i); }
  std::string Cell(std::size_t i, int c) { return Row(i).cells[static_cast<std::size_t>(c)]; }

  test::FakeJobSource jobs;
  StatusWindowModel* s = nullptr;
  std::vector<std::pair<std::size_t, std::size_t>> changed;
};

}  // namespace

TEST_F(FollowingJobs, ARowShowsItsJobsProgressSpeedAndTimeLeftAndOnlyThatRowChanges) {
  s->AddPending(Upload("j1", "C:\\in\\x.bin"));
  s->AddPending(Upload("j2", "C:\\in\\y.bin"));
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "Waiting for the transfer service");
  EXPECT_EQ(Row(0).percent, std::nullopt);

  auto r = test::CopyRecord("j1", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\x.bin", State::Copying);
  r.bytesTotal = 200 << 20;
  r.bytesDone = 50 << 20;
  r.updatedMs = 10'000;
  jobs.Publish({r});
  s->FollowJobs();
  EXPECT_EQ(changed, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));
  EXPECT_EQ(Row(0).phase, Phase::Copying);
  EXPECT_EQ(Row(0).percent, 25);
  EXPECT_EQ(Cell(0, StatusWindowModel::kProgress), "25 %");
  EXPECT_EQ(Cell(0, StatusWindowModel::kSpeed), "");  // one reading tells no speed
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "Copying 50.0 MB of 200 MB");

  // A second reading two seconds on: 50 MB more, so 25 MB/s and 4 s for the last 100 MB.
  r.bytesDone = 100 << 20;
  r.updatedMs = 12'000;
  jobs.Publish({r});
  s->FollowJobs();
  EXPECT_EQ(Cell(0, StatusWindowModel::kSpeed), "25.0 MB/s");
  EXPECT_EQ(Cell(0, StatusWindowModel::kTimeLeft), "4 s");
  EXPECT_EQ(Cell(0, StatusWindowModel::kProgress), "50 %");

  // The same reading again, or a new one in which nothing moved, changes no row.
  changed.clear();
  s->FollowJobs();
  jobs.Publish({r});
  s->FollowJobs();
  EXPECT_TRUE(changed.empty());

  r.state = State::Arrived;
  r.bytesDone = r.bytesTotal;
  r.startedMs = 0;
  r.endedMs = 8'000;
  r.finalPath = "C:\\in\\x (2).bin";
  jobs.Publish({r});
  s->FollowJobs();
  EXPECT_EQ(Row(0).phase, Phase::Arrived);
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "Arrived as x (2).bin");
  EXPECT_EQ(Cell(0, StatusWindowModel::kSpeed), "25.0 MB/s");  // on average, start to end
  EXPECT_EQ(Cell(0, StatusWindowModel::kTimeLeft), "");
  // Another computer's file stays listed, now showing how it ended.
  s->CheckPendingFiles();
  EXPECT_EQ(s->Rows().size(), 2u);
  EXPECT_EQ(Cell(1, StatusWindowModel::kState), "Waiting for the transfer service");
}

// Here, the record decides when a file has arrived: a file that is being replaced is there
// before the copy lands, one that was skipped is there without having come.
TEST_F(FollowingJobs, AJobsFileHereSettlesWhenItsRecordSaysArrivedNotWhenAFileIsThere) {
  p.Write("C:\\in\\old.txt", "");
  auto* browser = reg.NewLocal();
  browser->ChangeDirectory("C:\\in");
  for (const char* f : {"C:\\in\\a.bin", "C:\\in\\b.bin"}) p.Write(f, "there already");
  s->AddPending(Download("ja", "C:\\in\\a.bin"));
  s->AddPending(Download("jb", "C:\\in\\b.bin"));
  s->AddPending(Download("jc", "C:\\in\\c.bin"));  // its record never comes
  auto a = test::CopyRecord("ja", "B", "C:\\far\\a.bin", "10.0.0.1", "C:\\in\\a.bin", State::Copying);
  auto b = test::CopyRecord("jb", "B", "C:\\far\\b.bin", "10.0.0.1", "C:\\in\\b.bin", State::Skipped);
  b.reason = "a file of that name is already there";
  jobs.Publish({a, b});
  s->FollowJobs();
  s->CheckPendingFiles();
  ASSERT_EQ(s->Rows().size(), 3u);
  EXPECT_EQ(Cell(1, StatusWindowModel::kState), "Skipped: a file of that name is already there");
  EXPECT_EQ(Cell(1, StatusWindowModel::kAction), "");  // nothing to retry

  a.state = State::Arrived;
  jobs.Publish({a, b});
  s->FollowJobs();
  s->CheckPendingFiles();
  EXPECT_EQ(s->Rows().size(), 3u);  // the arrived row stays, showing it
  EXPECT_EQ(Row(0).phase, Phase::Arrived);
  EXPECT_TRUE(Row(0).settled);
  EXPECT_FALSE(Row(2).settled);
  EXPECT_EQ(browser->Rows().size(), 3u);  // relisted: a, b, old
}

TEST_F(FollowingJobs, AFailedJobIsRetriedUnderANewJobAndCancelAsksTheServices) {
  s->AddPending(Upload("j1", "C:\\in\\x.bin"));
  s->AddPending(Upload("j2", "C:\\in\\y.bin"));
  s->AddPending(Upload("j3", "C:\\in\\z.bin"));
  auto failed = test::CopyRecord("j1", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\x.bin", State::Failed);
  failed.reason = "there is no folder C:\\in on B";
  failed.startedMs = host::EpochMilliseconds();  // failed a moment ago
  auto copying = test::CopyRecord("j2", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\y.bin", State::Copying);
  auto failed3 = failed;
  failed3.id = "j3";
  failed3.toPath = "C:\\in\\z.bin";
  jobs.Publish({failed, copying, failed3});
  s->FollowJobs();
  EXPECT_EQ(s->Failed(), 2);
  EXPECT_EQ(Row(0).phase, Phase::Failed);
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "Failed: there is no folder C:\\in on B");
  EXPECT_EQ(Cell(0, StatusWindowModel::kAction), "Retry");
  EXPECT_TRUE(s->CanRetry(0));
  EXPECT_FALSE(s->CanRetry(1));
  EXPECT_FALSE(s->CanCancel(0));
  EXPECT_TRUE(s->CanCancel(1));

  // Retry sends the same request again under a new job; the row follows the new job.
  const int wakesBefore = jobs.wakes;
  ASSERT_TRUE(s->Retry(Row(0).key));
  ASSERT_EQ(m.transfers, (Strings{"upload B C:\\src\\x.bin -> C:\\in\\x.bin"}));
  EXPECT_EQ(m.options[0].ifExists, "KeepBoth");
  const std::string retried = m.options[0].jobId;
  EXPECT_FALSE(retried.empty());
  EXPECT_NE(retried, "j1");
  EXPECT_EQ(Row(0).file.jobId, retried);
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "Waiting for the transfer service");
  EXPECT_EQ(s->Failed(), 1);  // a failure retried no longer counts
  EXPECT_EQ(jobs.wakes, wakesBefore + 1);  // the new job's record is read soon
  // The old record, still there, is not taken for the new job.
  jobs.Publish({failed, copying, failed3});
  s->FollowJobs();
  EXPECT_EQ(Row(0).phase, Phase::Waiting);

  // Selection by row: it stays on its files when a row before them goes.
  s->selection.SelectKeys({Row(1).key, Row(2).key});
  const std::string key2 = Row(2).key;
  s->SelectPending(0);
  s->DropPendingFile();
  EXPECT_TRUE(s->selection.Empty());
  s->selection.SelectKeys({Row(0).key, Row(1).key});
  EXPECT_EQ(Row(1).key, key2);

  // "Cancel" asks for the unfinished job only; "Retry all failed" retries the failed one only.
  EXPECT_EQ(s->CancelSelected(), 1);
  EXPECT_EQ(jobs.cancels, (Strings{"j2"}));
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "Cancelling");
  EXPECT_FALSE(s->CanCancel(0));  // asked once
  EXPECT_EQ(s->RetrySelected(), 1);
  EXPECT_EQ(m.transfers.back(), "upload B C:\\src\\x.bin -> C:\\in\\z.bin");

  copying.state = State::Cancelled;
  jobs.Publish({failed, copying, failed3});
  s->FollowJobs();
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "Cancelled");
  EXPECT_TRUE(s->CanRetry(0));
}

// A peer's notice names only the path: the newest job to that file is the one shown, and a
// failed one is asked for again as a download here. What a record says is never uploaded from
// here: that would send a file of ours wherever another computer's record points.
TEST_F(FollowingJobs, APeersNoticeFollowsTheJobToItsFileAndRetriesOnlyAsADownload) {
  const std::int64_t now = host::EpochMilliseconds();
  s->AddPending("qor://10.0.0.1/C:\\in\\n.bin");  // a notice: no job known
  s->AddPending("qor://10.0.0.1/C:\\in\\m.bin");
  auto older = test::CopyRecord("old", "B", "C:\\far\\n.bin", "10.0.0.1", "C:\\in\\n.bin", State::Arrived);
  older.startedMs = now - 3'600'000;  // yesterday's copy to the same file is not this one
  jobs.Publish({older});
  s->FollowJobs();
  EXPECT_FALSE(Row(0).record);
  EXPECT_EQ(Cell(0, StatusWindowModel::kState), "On its way");

  auto n = test::CopyRecord("jn", "B", "C:\\far\\n.bin", "10.0.0.1", "c:\\IN\\n.bin", State::Failed);
  n.startedMs = now;
  auto mine = test::CopyRecord("jm", "10.0.0.1", "C:\\secret.txt", "10.0.0.1", "C:\\in\\m.bin", State::Failed);
  mine.startedMs = now;
  jobs.Publish({n, mine, older});
  s->FollowJobs();
  EXPECT_EQ(Row(0).file.jobId, "jn");
  EXPECT_TRUE(s->CanRetry(0));
  EXPECT_FALSE(s->CanRetry(1));
  ASSERT_TRUE(s->Retry(Row(0).key));
  EXPECT_EQ(m.transfers, (Strings{"download B C:\\far\\n.bin kind 1 -> C:\\in\\n.bin"}));
  EXPECT_FALSE(s->Retry(Row(1).key));
  EXPECT_EQ(m.transfers.size(), 1u);
}

// Rows nobody drops: ended rows go some minutes after their end was seen, rows about which
// nothing changes for long go too, and the list never passes its cap.
TEST_F(FollowingJobs, EndedRowsStayForMinutesStaleRowsForADayAndTheListStaysBounded) {
  constexpr std::int64_t kMin = 60 * 1000;
  s->AddPending(Upload("failed", "C:\\in\\f.bin"));
  s->AddPending(Upload("copying", "C:\\in\\c.bin"));
  s->AddPending("qor://10.0.0.1/C:\\in\\n.bin");  // a notice whose file never comes
  s->AddPending(Upload("arrived", "C:\\in\\a.bin"));
  auto failed = test::CopyRecord("failed", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\f.bin", State::Failed);
  auto copying = test::CopyRecord("copying", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\c.bin", State::Copying);
  auto arrived = test::CopyRecord("arrived", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\a.bin", State::Arrived);
  jobs.Publish({failed, copying, arrived});
  s->FollowJobs();
  const std::int64_t seen = host::EpochMilliseconds();  // no row changed after this
  const StatusWindowModel::Retention keep;  // ten minutes after an end, a day without change

  EXPECT_EQ(s->ForgetOldRows(seen + 5 * kMin, keep), 0u);
  EXPECT_EQ(s->ForgetOldRows(seen + 11 * kMin, keep), 2u);
  EXPECT_EQ(s->Pending(), (Strings{"qor://B/C:\\in\\c.bin", "qor://10.0.0.1/C:\\in\\n.bin"}));
  // A copy whose record moves on stays; the notice nothing came of goes after a day.
  ASSERT_TRUE(test::WaitUntil([&] { return host::EpochMilliseconds() > seen; }));
  copying.bytesDone = 1;
  jobs.Publish({failed, copying, arrived});
  s->FollowJobs();
  EXPECT_EQ(s->ForgetOldRows(seen + keep.staleMs, keep), 1u);
  EXPECT_EQ(s->Pending(), (Strings{"qor://B/C:\\in\\c.bin"}));
  EXPECT_EQ(s->ForgetOldRows(Row(0).changedMs + keep.staleMs, keep), 1u);
  EXPECT_TRUE(s->Rows().empty());
  EXPECT_TRUE(jobs.cancels.empty());  // the jobs themselves are left alone

  // A file seen arriving on the disk, without a job, ends there too: the checker's tick
  // settles it and forgets it some minutes later.
  p.Write("C:\\in\\d.bin", "x");
  s->AddPending("qor://10.0.0.1/C:\\in\\d.bin");
  s->CheckerTick(host::EpochMilliseconds());
  ASSERT_EQ(s->Rows().size(), 1u);
  EXPECT_EQ(Row(0).phase, Phase::Arrived);
  s->CheckerTick(Row(0).changedMs + 5 * kMin);
  EXPECT_EQ(s->Rows().size(), 1u);
  s->CheckerTick(Row(0).changedMs + keep.endedMs);
  EXPECT_TRUE(s->Rows().empty());

  // Past the cap the oldest rows go first.
  for (int i = 0; i < 5; ++i) s->AddPending("qor://10.0.0.1/C:\\in\\" + std::to_string(i));
  EXPECT_EQ(s->ForgetOldRows(host::EpochMilliseconds(), {keep.endedMs, keep.staleMs, 3}), 2u);
  EXPECT_EQ(s->Pending(), (Strings{"qor://10.0.0.1/C:\\in\\2", "qor://10.0.0.1/C:\\in\\3", "qor://10.0.0.1/C:\\in\\4"}));
}
