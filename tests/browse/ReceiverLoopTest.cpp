#include "browse/PendingFiles.h"
#include "browse/ReceiverLoop.h"
#include "databank/Databank.h"
#include "host/FileOps.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace qor;
using windows::WindowState;

namespace {

class Receiver : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetModules(); }

  // Ticks until nothing waits any more.
  void Drain() {
    for (int i = 0; i < 10000 && !m.inbox.empty(); ++i) loop.Tick();
    ASSERT_TRUE(m.inbox.empty());
  }
  void Receive(const std::string& source, const std::string& text) {
    m.Push(source, text);
    loop.Tick();
  }
  std::vector<std::string> RowNames(const windows::RemoteBrowserModel& r) {
    std::vector<std::string> names;
    for (const auto& row : r.Rows()) names.push_back(row.text);
    return names;
  }
  void MakeFiles(const std::string& dir, int n) {
    for (int i = 1; i <= n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.txt", i);
      p.Write(dir + "\\" + name, std::string(static_cast<std::size_t>(i), 'x'));
    }
  }

  test::TempPrefix p{"receiver"};
  test::FakeMessenger m;
  shell::WindowRegistry reg{m};
  std::vector<std::string> log;
  browse::ReceiverLoop loop{reg, m, [this](const std::string& l) { log.push_back(l); }};
};

}  // namespace

TEST_F(Receiver, IntervalIsPulseWhenIdleAndOneAfterAnyMessage) {
  m.pulse = 250;
  EXPECT_EQ(loop.Tick(), 250);
  m.Push("10.0.0.2", "no such command");
  EXPECT_EQ(loop.Tick(), 1);
  EXPECT_TRUE(m.sent.empty());
  EXPECT_EQ(loop.Tick(), 250);
}

// A cleared listing is let go of a slice per tick: idle, the ticks still follow at once until
// it is gone, rather than one per Pulse holding its memory for a minute and more.
TEST_F(Receiver, TicksFollowAtOnceWhileAClearedListingIsLetGoOf) {
  m.pulse = 250;
  auto& r = *reg.NewRemote();
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "f" + std::to_string(i);
    ASSERT_TRUE(r.InsertRow(0, browse::FileRow{name + "F", name, {}, {}, {}, true}));
  }
  r.ClearRows();
  ASSERT_GT(r.RowsBeingReleased(), 0u);
  int quick = 0;
  while (quick < 100 && loop.Tick() == 1) ++quick;
  EXPECT_GT(quick, 0);
  // The Pulse again once the last slice is gone, and not before.
  EXPECT_EQ(r.RowsBeingReleased(), 0u);
  EXPECT_EQ(loop.Tick(), 250);
}

TEST_F(Receiver, AccessPleaseCreatesOneMinimizedServingBrowserPerComputer) {
  Receive("10.0.0.2", "  access PLEASE ");
  ASSERT_EQ(reg.LocalBrowserCount(), 1);
  auto& s = reg.Local(1);
  EXPECT_EQ(s.ForUserText(), "10.0.0.2");
  EXPECT_EQ(s.State(), WindowState::Minimized);
  EXPECT_FALSE(s.MainAreaEnabled());
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0].to, "10.0.0.2");
  EXPECT_EQ(m.sent[0].source, "10.0.0.1");
  EXPECT_EQ(m.sent[0].text, "KELO: Drive list,c:,z:,");

  s.SetState(WindowState::Normal);
  Receive(" 10.0.0.2", "Access please, again");
  EXPECT_EQ(reg.LocalBrowserCount(), 1);
  EXPECT_EQ(s.State(), WindowState::Normal);  // the existing one answers as it is
  EXPECT_EQ(m.sent.size(), 2u);
}

TEST_F(Receiver, TheHighestNumberedServingBrowserAnswers) {
  p.Write("C:\\one\\a.txt", "a");
  p.Write("C:\\two\\b.txt", "b");
  reg.NewLocal()->SetForUserText("10.0.0.2");
  reg.NewLocal()->SetForUserText("10.0.0.2 ");
  reg.Local(1).ChangeDirectory("C:\\one");
  reg.Local(2).ChangeDirectory("C:\\two");
  Receive("10.0.0.2", "Directory, .");
  ASSERT_GE(m.sent.size(), 3u);
  EXPECT_EQ(m.sent[0].text, "KELO: Directory list,C:\\two,\\,.,..,");
  EXPECT_EQ(m.sent.back().text, "KELO: File list,b.txt)1]TXT file>" + reg.Local(2).Rows()[0].modified + "\r\n");
}

TEST_F(Receiver, DriveAndDirectoryWithoutServingBrowserGetNoAnswer) {
  Receive("10.0.0.2", "Drive, c:");
  Receive("10.0.0.2", "Directory, C:\\");
  EXPECT_TRUE(m.sent.empty());
  EXPECT_EQ(reg.LocalBrowserCount(), 0);
}

TEST_F(Receiver, DriveAnswersDirectoryListClearAndAllRecordsInOneMessage) {
  MakeFiles("C:", 12);
  Receive("10.0.0.2", "Access please");
  m.sent.clear();
  Receive("10.0.0.2", "Drive, c: [system]");
  ASSERT_EQ(m.sent.size(), 3u);
  EXPECT_EQ(m.sent[0].text.rfind("KELO: Directory list,C:\\,\\,.,..,", 0), 0u);
  EXPECT_EQ(m.sent[1].text, "KELO: Clear file list");
  EXPECT_EQ(m.sent[2].text.rfind("KELO: File list,f01.txt)1]TXT file>", 0), 0u);
  EXPECT_NE(m.sent[2].text.find("f12.txt)12]"), std::string::npos);
}

TEST_F(Receiver, ATickHandlesWhatIsWaitingInOrderWithinItsBudget) {
  // The test drives the clock: each reading is `step` seconds after the one before, so the
  // budget runs out after a known number of messages however fast this machine is.
  double now = 100, step = 0;
  loop.SetClock([&] { return now += step; });
  for (const char* t : {"!", "?", "!"}) m.Push("10.0.0.2", t);
  EXPECT_EQ(loop.Tick(), 1);
  EXPECT_EQ(loop.MessagesHandled(), 3u);
  ASSERT_EQ(m.sent.size(), 3u);
  EXPECT_EQ(m.sent[0].text, "User:!!");
  EXPECT_EQ(m.sent[2].text, "User:!!");
  // 2.5 ms per reading against the 4 ms budget: two messages, then the window's turn.
  step = 0.0025;
  for (const char* t : {"!", "!", "!"}) m.Push("10.0.0.2", t);
  EXPECT_EQ(loop.Tick(), 1);
  EXPECT_EQ(loop.MessagesHandled(), 5u);
  EXPECT_EQ(loop.Tick(), 1);
  EXPECT_EQ(loop.MessagesHandled(), 6u);
  // A spent budget still handles one message per tick, so a flood never starves the window
  // and never stops the flow.
  step = 0;
  loop.SetBudgetMs(0);
  for (const char* t : {"!", "!"}) m.Push("10.0.0.2", t);
  loop.Tick();
  EXPECT_EQ(loop.MessagesHandled(), 7u);
  loop.Tick();
  EXPECT_EQ(loop.MessagesHandled(), 8u);
}

TEST_F(Receiver, DriveListSelectsTheLastCEntryAndEachSelectionRequestsIt) {
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.2");
  struct Case { const char* list; std::vector<std::string> drives; std::vector<std::string> requests; };
  const Case cases[] = {
      {"a:,C: [sys],d:,", {"a:", "C: [sys]", "d:"}, {"KELO: Drive, C: [sys]"}},
      {" c:,C:,", {" c:", "C:"}, {"KELO: Drive,  c:", "KELO: Drive, C:"}},
      {"a:,c:", {"a:"}, {}},  // the second entry lacks its comma
      {"", {"[no drives]"}, {}},
      // An entry with a line break would carry it into the request: left out.
      {"a:,c:\r\n--- x,d:,", {"a:", "d:"}, {}},
  };
  for (const auto& c : cases) {
    m.sent.clear();
    Receive("10.0.0.2", std::string("Drive list,") + c.list);
    EXPECT_EQ(r->Drives(), c.drives) << c.list;
    EXPECT_EQ(m.SentTexts(), c.requests) << c.list;
    EXPECT_FALSE(r->DrivesWaiting());
  }
}

TEST_F(Receiver, DirectoryListSetsPathAndEntries) {
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.2");
  Receive("10.0.0.2", "Directory list,C:\\,\\,.,..,Program Files,x,");
  EXPECT_EQ(r->PathText(), "C:\\");  // a root keeps its single backslash
  EXPECT_EQ(r->Directories(), (std::vector<std::string>{"\\", ".", "..", "Program Files", "x"}));
  EXPECT_FALSE(r->DirectoriesWaiting());
  EXPECT_FALSE(r->PathWaiting());

  Receive("10.0.0.2", "Directory list,C:\\data,\\,.,..,");
  EXPECT_EQ(r->PathText(), "C:\\data\\");
  Receive("10.0.0.2", "Directory list,sub,");  // no path entry: the path box stays
  EXPECT_EQ(r->PathText(), "C:\\data\\");
  EXPECT_EQ(r->Directories(), (std::vector<std::string>{"sub"}));
  Receive("10.0.0.2", "Directory list,");
  EXPECT_EQ(r->Directories(), (std::vector<std::string>{"[no directories]"}));
}

TEST_F(Receiver, FileListsInsertInFrontKeepOneRowPerNameAndOnePlaceholder) {
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.2");
  Receive("10.0.0.2", "File list,");
  Receive("10.0.0.2", "File list,");
  ASSERT_EQ(r->Rows().size(), 1u);
  EXPECT_EQ(r->Rows()[0].key, "[empty]");
  EXPECT_EQ(r->Rows()[0].text, "[no files]");
  EXPECT_FALSE(r->Rows()[0].picture);

  Receive("10.0.0.2", "Clear file list");
  Receive("10.0.0.2", "File list,c)3]C file>t3\r\nd)4]D file>t4\r\n");
  Receive("10.0.0.2", "File list,a)1]A file>t1\r\nb)2]B file>t2\r\nc)3]C file>t3\r\n");
  EXPECT_EQ(RowNames(*r), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(r->Rows()[1].key, "bF");
  EXPECT_EQ(r->Rows()[1].type, "B file");
  EXPECT_EQ(r->Rows()[3].modified, "t4");

  // Repeating what is listed adds nothing and moves nothing; columns are written again.
  Receive("10.0.0.2", "File list,a)9]A file>t1\r\nb)2]B file>t2\r\n");
  EXPECT_EQ(RowNames(*r), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(r->Rows()[0].size, "9");
  // A last record without CR keeps its old "Last Modified".
  Receive("10.0.0.2", "File list,a)1]A file>new");
  EXPECT_EQ(r->Rows()[0].modified, "t1");
  EXPECT_FALSE(r->RowsWaiting());
}

// One message may hold a whole directory (a peer answers a drive choice with every record in
// one, and a peer of another kind may send any length): the ticks put it in a slice at a
// time, each tick within its budget and with one insertion told to the views, and the
// messages behind it wait until it is in.
TEST_F(Receiver, AHugeFileListIsPutInOverTicksWithinTheBudgetBeforeTheMessagesBehindIt) {
  constexpr int kRecords = 20000;
  std::string huge = "File list,";
  for (int i = kRecords; i >= 1; --i)
    huge += "f" + std::to_string(i) + ")" + std::to_string(i) + "]TXT file>t" + std::to_string(i) + "\r\n";
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.2");
  Receive("10.0.0.2", "Clear file list");
  m.Push("10.0.0.2", huge);
  m.Push("10.0.0.2", "File list,new)1]N>t\r\n");
  std::vector<std::size_t> told;  // rows of each insertion the views hear of
  r->rowEvents.inserted.Connect([&](std::size_t f, std::size_t l) { told.push_back(l - f + 1); });
  // Each reading of the clock is a millisecond after the one before: the 8 ms budget is
  // spent after a few slices however fast this machine is.
  double now = 100;
  loop.SetClock([&] { return now += 0.001; });
  int ticks = 0;
  std::size_t before = 0;
  while (loop.MessagesHandled() < 3 && ticks < 1000) {
    const std::size_t toldBefore = told.size();
    EXPECT_EQ(loop.Tick(), 1);
    ++ticks;
    const std::size_t rows = r->Rows().size();
    EXPECT_LT(rows - before, 5000u) << "a tick put in more than its budget allows, tick " << ticks;
    if (loop.MessagesHandled() == 2) EXPECT_EQ(told.size() - toldBefore, 1u) << "one insertion per tick";
    if (rows < static_cast<std::size_t>(kRecords)) {
      EXPECT_TRUE(loop.Applying());
      EXPECT_EQ(loop.MessagesHandled(), 2u) << "the message behind came in between";
    }
    before = rows;
  }
  EXPECT_GT(ticks, 4);
  EXPECT_FALSE(loop.Applying());
  // The same rows as the message handled in one go.
  test::FakeMessenger m2;
  shell::WindowRegistry reg2{m2};
  browse::ReceiverLoop whole{reg2, m2};
  auto* r2 = reg2.NewRemote();
  r2->ChooseNode("10.0.0.2");
  m2.Push("10.0.0.2", "x");
  (void)m2.ReceiveNext();
  whole.Handle(huge);
  whole.Handle("File list,new)1]N>t\r\n");
  ASSERT_EQ(r->Rows().size(), static_cast<std::size_t>(kRecords) + 1);
  EXPECT_TRUE(std::equal(r->Rows().begin(), r->Rows().end(), r2->Rows().begin(), r2->Rows().end()));
  EXPECT_EQ(r->Rows()[0].text, "new");
  EXPECT_EQ(r->Rows()[1].text, "f20000");
  EXPECT_EQ(r->Rows()[1].modified, "t20000");
  EXPECT_EQ(r->Rows()[kRecords].size, "1");
  EXPECT_FALSE(r->RowsWaiting());
}

// The status window of the peer pushes its new listing unasked when a file arrives there. The
// rows shift under the user's selection, and the listing may lack a row this window still shows.
TEST_F(Receiver, APushedListingKeepsTheSelectionOnItsFilesAndWritesColumnsByName) {
  struct Yes : windows::Question {
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
  } yes;
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.2");
  Receive("10.0.0.2", "Directory list,C:\\in,\\,.,..,");
  Receive("10.0.0.2", "Clear file list");
  Receive("10.0.0.2", "File list,a)1]A>t1\r\ngone)5]G>t5\r\nc)3]C>t3\r\n");
  r->SetSelected({2});  // the user selects c
  std::vector<std::string> told;
  r->rowEvents.inserted.Connect([&](std::size_t f, std::size_t l) { told.push_back("+" + std::to_string(f) + "-" + std::to_string(l)); });
  r->rowEvents.changed.Connect([&](std::size_t f, std::size_t l) { told.push_back("~" + std::to_string(f) + "-" + std::to_string(l)); });
  Receive("10.0.0.2", "File list,a)1]A>t1\r\nb)2]B>t2\r\nc)33]C>t33\r\n");
  EXPECT_EQ(told, (std::vector<std::string>{"+1-1", "~3-3"}));
  EXPECT_EQ(RowNames(*r), (std::vector<std::string>{"a", "b", "gone", "c"}));
  EXPECT_EQ(r->Rows()[2].size, "5");  // not c's columns
  EXPECT_EQ(r->Rows()[3].size, "33");
  EXPECT_EQ(r->DeleteSelected(yes), 1);
  using D = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(m.deletes, (D{{"10.0.0.2", "C:\\in\\c"}}));
}

TEST_F(Receiver, AnswersFromAComputerNoRemoteBrowserShowsChangeNothing) {
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.2");
  Receive("10.0.0.3", "Drive list,c:,");
  EXPECT_TRUE(r->Drives().empty());
  EXPECT_TRUE(r->DrivesWaiting());
}

// One process browses itself: requests loop back as messages from this computer.
class SelfBrowsing : public Receiver {
 protected:
  void SetUp() override {
    Receiver::SetUp();
    m.loopback = true;
    // A clock that stands still: a tick handles everything waiting however slow the machine
    // (a sanitized build under load ran out of budget mid-answer), so what one tick shows is
    // known.
    loop.SetClock([] { return 0.0; });
  }
};

TEST_F(SelfBrowsing, DirectoriesOf11And25FilesArriveChunkedInTheSendersOrder) {
  MakeFiles("C:\\eleven", 11);
  MakeFiles("C:\\many", 25);
  p.Write("C:\\many\\sub\\inner.txt", "i");
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.1");
  Drain();
  ASSERT_EQ(reg.LocalBrowserCount(), 1);
  EXPECT_EQ(r->DriveText(), "c:");
  EXPECT_EQ(r->PathText(), "C:\\");
  EXPECT_FALSE(r->AnyWaiting());

  for (const char* dir : {"C:\\eleven", "C:\\many"}) {
    m.sent.clear();
    r->SetPathText(dir);
    r->PressEnter();
    EXPECT_TRUE(r->RowsWaiting());
    Drain();
    const auto& served = reg.Local(1).Rows();
    std::vector<std::string> want;
    for (const auto& row : served) want.push_back(row.text);
    EXPECT_EQ(RowNames(*r), want) << dir;
    EXPECT_EQ(r->Rows().back().size, served.back().size);
    EXPECT_FALSE(r->AnyWaiting());
  }
  // 25 files: items 15-25, 5-15, 1-5 after the directory list and the clear.
  auto texts = m.SentTexts();
  std::vector<std::string> lists;
  for (const auto& t : texts)
    if (t.rfind("KELO: File list,", 0) == 0) lists.push_back(t);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].rfind("KELO: File list,f15.txt)", 0), 0u);
  EXPECT_EQ(lists[1].rfind("KELO: File list,f05.txt)", 0), 0u);
  EXPECT_EQ(lists[2].rfind("KELO: File list,f01.txt)", 0), 0u);

  // A view hears of a tick's rows as one range, not of each of the 25 rows nor of each
  // answer; the chunks share a record, which adds no row.
  std::vector<std::pair<std::size_t, std::size_t>> inserted;
  int resets = 0, changed = 0;
  r->rowEvents.inserted.Connect([&](std::size_t f, std::size_t l) { inserted.emplace_back(f, l); });
  r->rowEvents.reset.Connect([&] { ++resets; });
  r->rowEvents.changed.Connect([&](std::size_t, std::size_t) { ++changed; });
  r->PressEnter();
  Drain();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ((inserted), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 24}}));
  EXPECT_EQ(changed, 0);  // the shared records repeat their columns unchanged

  // A subdirectory by name, then back up with "..".
  r->OpenDirectoryEntry(3);  // "\", ".", "..", "sub"
  Drain();
  EXPECT_EQ(r->PathText(), "C:\\many\\sub\\");
  EXPECT_EQ(RowNames(*r), (std::vector<std::string>{"inner.txt"}));
  r->OpenDirectoryEntry(2);
  Drain();
  EXPECT_EQ(r->PathText(), "C:\\many\\");
  EXPECT_EQ(r->Rows().size(), 25u);
}

// Names this program makes itself ("x (2).txt" from "Keep both") and any others a disk holds
// travel through the real serving browser and receiver as one row each, with their columns.
TEST_F(SelfBrowsing, AwkwardFileNamesArriveWholeWithTheirColumns) {
  const std::vector<std::string> names{"report (final).doc", "[br].txt", "a]b.txt", "x (2).txt", ")123]TXT file>",
                                       "a)123]TXT file>b.txt", "a.b)1]B file>c", "q>r", "1)2]3>4", "plain"};
  for (const auto& n : names) p.Write("C:\\odd\\" + n, n + n);
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.1");
  Drain();
  r->SetPathText("C:\\odd");
  r->PressEnter();
  Drain();
  const auto& served = reg.Local(1).Rows();
  ASSERT_EQ(served.size(), names.size());
  ASSERT_EQ(r->Rows().size(), served.size()) << testing::PrintToString(RowNames(*r));
  for (std::size_t i = 0; i < served.size(); ++i) {
    const auto& got = r->Rows()[i];
    EXPECT_EQ(got.text, served[i].text);
    EXPECT_EQ(got.key, served[i].text + "F");
    EXPECT_EQ(got.size, served[i].size) << got.text;
    EXPECT_EQ(got.type, served[i].type) << got.text;
    EXPECT_EQ(got.modified, served[i].modified) << got.text;
  }
  EXPECT_FALSE(r->AnyWaiting());
}

// Folders whose names hold a comma arrive whole here and are never shown as pieces; the plain
// list that older peers read leaves them out.
TEST_F(SelfBrowsing, SubdirectoriesWithCommasArriveWholeAndOlderPeersSeeNoPieces) {
  for (const char* d : {"one,two", "100%,x", "a%2Cb", "plain"}) p.Write(std::string("C:\\odd\\") + d + "\\f.txt", "f");
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.1");
  Drain();
  m.sent.clear();
  r->SetPathText("C:\\odd");
  r->PressEnter();
  Drain();
  EXPECT_EQ(r->PathText(), "C:\\odd\\");
  EXPECT_EQ(r->Directories(), (std::vector<std::string>{"\\", ".", "..", "100%,x", "a%2Cb", "one,two", "plain"}));
  std::vector<std::string> plain;
  for (const auto& t : m.SentTexts())
    if (t.rfind("KELO: Directory list,", 0) == 0) plain = browse::SplitEntries(t.substr(t.find(',') + 1));
  EXPECT_EQ(plain, (std::vector<std::string>{"C:\\odd", "\\", ".", "..", "a%2Cb", "plain"}));

  // Into the folder with the comma, whose path has one too.
  r->OpenDirectoryEntry(5);
  Drain();
  EXPECT_EQ(r->PathText(), "C:\\odd\\one,two\\");
  EXPECT_EQ(r->Directories(), (std::vector<std::string>{"\\", ".", ".."}));
  EXPECT_EQ(RowNames(*r), (std::vector<std::string>{"f.txt"}));
  EXPECT_TRUE(r->Notice().empty()) << r->Notice();

  // A plain list that is not what the entries before it make is read as it is.
  Receive("10.0.0.1", "Directory entries,C:\\x,\\,.,..,a%2Cb,");
  Receive("10.0.0.1", "Directory list,C:\\y,\\,.,..,");
  EXPECT_EQ(r->PathText(), "C:\\y\\");
  EXPECT_EQ(r->Directories(), (std::vector<std::string>{"\\", ".", ".."}));
}

TEST_F(SelfBrowsing, EmptyDirectoryGetsOneEmptyFileList) {
  ASSERT_TRUE(host::MakeDirectories("C:\\empty"));
  auto* r = reg.NewRemote();
  r->ChooseNode("10.0.0.1");
  Drain();
  m.sent.clear();
  r->SetPathText("C:\\empty");
  r->PressEnter();
  Drain();
  auto texts = m.SentTexts();
  ASSERT_EQ(texts.size(), 4u);  // request, directory list, clear, empty file list
  EXPECT_EQ(texts[3], "KELO: File list,");
  ASSERT_EQ(r->Rows().size(), 1u);
  EXPECT_EQ(r->Rows()[0].text, "[no files]");
}

TEST_F(SelfBrowsing, TwoRemoteBrowsersOnOneComputerBothFillAndEachRequestsItsDrive) {
  p.Write("C:\\x.txt", "x");
  auto* r1 = reg.NewRemote();
  auto* r2 = reg.NewRemote();
  r1->ChooseNode("10.0.0.1");
  r2->ChooseNode("10.0.0.1");
  Drain();
  int driveRequests = 0;
  for (const auto& t : m.SentTexts()) driveRequests += t == "KELO: Drive, c:";
  EXPECT_EQ(driveRequests, 4);  // two drive lists arrive, each selects C in both browsers
  for (auto* r : {r1, r2}) {
    EXPECT_EQ(RowNames(*r), (std::vector<std::string>{"x.txt"}));
    EXPECT_FALSE(r->AnyWaiting());
  }
  EXPECT_EQ(reg.LocalBrowserCount(), 1);
}

TEST_F(Receiver, HelpAndBangAreAnsweredToThePerson) {
  Receive("10.0.0.9", "?");
  Receive("10.0.0.9", "!, hello");
  ASSERT_EQ(m.sent.size(), 2u);
  EXPECT_EQ(m.sent[0].text.rfind("User:Kelodesk for QOR v208\r\n", 0), 0u);
  EXPECT_EQ(m.sent[1].text, "User:!!");
  EXPECT_EQ(m.sent[1].to, "10.0.0.9");
  Receive("10.0.0.9", "User:!!");  // never acted upon
  EXPECT_EQ(m.sent.size(), 2u);
}

TEST_F(Receiver, ExitIsObeyedOnlyFromThisComputer) {
  Receive("10.0.0.9", "EXIT");
  EXPECT_FALSE(reg.Closing());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("10.0.0.9"), std::string::npos);
  for (const char* self : {"0.0.0.0", " 10.0.0.1"}) {
    test::FakeMessenger other;
    shell::WindowRegistry reg2{other};
    browse::ReceiverLoop loop2{reg2, other};
    other.Push(self, "exit, now");
    loop2.Tick();
    EXPECT_TRUE(reg2.Closing()) << self;
  }
}

TEST_F(Receiver, PendingFileNoticeIsListedUnderThisComputerAndNotPassedOn) {
  reg.NewStatus();
  reg.NewStatus();
  Receive("10.0.0.2", "Pending file, C:\\in\\x.txt ");
  for (int n = 1; n <= 2; ++n)
    EXPECT_EQ(reg.Status(n).Pending(), (std::vector<std::string>{"qor://10.0.0.1/C:\\in\\x.txt"}));
  EXPECT_TRUE(m.sent.empty());
}

TEST_F(Receiver, AnnouncingListsEveryTimeAndNotifiesOnlyOtherComputers) {
  browse::AnnouncePendingFile(reg, m, "10.0.0.2", "C:\\in\\x.txt");  // no status window yet
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0].to, "10.0.0.2");
  EXPECT_EQ(m.sent[0].text, "KELO: Pending file,C:\\in\\x.txt");
  m.sent.clear();

  auto* s = reg.NewStatus();
  browse::AnnouncePendingFile(reg, m, " 10.0.0.2 ", " C:\\in\\x.txt");
  browse::AnnouncePendingFile(reg, m, "10.0.0.2", "C:\\in\\x.txt");
  browse::AnnouncePendingFile(reg, m, "", "C:\\in\\y.txt");
  browse::AnnouncePendingFile(reg, m, "10.0.0.2", "  ");
  browse::AnnouncePendingFile(reg, m, "10.0.0.1", "C:\\here.txt");
  EXPECT_EQ(s->Pending(), (std::vector<std::string>{"qor://10.0.0.2/C:\\in\\x.txt", "qor://10.0.0.2/C:\\in\\x.txt",
                                                    "qor://10.0.0.1/C:\\here.txt"}));
  EXPECT_EQ(m.sent.size(), 2u);
  m.localId = "host-a";
  browse::AnnouncePendingFile(reg, m, "HOST-A", "C:\\here.txt");  // this computer in other case
  EXPECT_EQ(m.sent.size(), 2u);
}
