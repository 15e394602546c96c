#include "support/FakeJobSource.h"
#include "support/FakeMessenger.h"
#include "windows/DropController.h"
#include "windows/KeySet.h"
#include "windows/RemoteBrowserModel.h"

#include <gtest/gtest.h>

using namespace qor;
using windows::RemoteBrowserModel;

namespace {

struct Answer : windows::Question {
  bool yes = true;
  int beeps = 0;
  std::string asked, title, warned;
  bool AskYesNo(const std::string& text, const std::string& t) override {
    asked = text;
    title = t;
    return yes;
  }
  void Warn(const std::string& text, const std::string&) override { warned = text; }
  void Beep() override { ++beeps; }
};

struct Flags {
  bool drives, dirs, path, rows;
  bool operator==(const Flags&) const = default;
};
Flags Of(const RemoteBrowserModel& r) { return {r.DrivesWaiting(), r.DirectoriesWaiting(), r.PathWaiting(), r.RowsWaiting()}; }

void Answered(RemoteBrowserModel& r) {
  r.DrivesAnswered();
  r.DirectoriesAnswered();
  r.RowsAnswered();
}

}  // namespace

TEST(RemoteBrowser, PathTextAlwaysEndsWithABackslash) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  struct Case { const char* in; const char* out; };
  for (const Case& c : {Case{"", "\\"}, Case{"C:\\a", "C:\\a\\"}, Case{"C:\\", "C:\\"}, Case{"x\\\\", "x\\\\"}}) {
    r.SetPathText(c.in);
    EXPECT_EQ(r.PathText(), c.out) << c.in;
  }
}

TEST(RemoteBrowser, EachActionSendsItsRequestAndGreysWhatItInvalidates) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  EXPECT_EQ(Of(r), (Flags{true, true, true, false}));  // grey and empty until a computer is chosen
  r.ChooseNode("10.0.0.2");
  EXPECT_EQ(Of(r), (Flags{true, true, true, true}));
  Answered(r);
  r.AddDrive("c:");
  r.SelectDrive(0);
  EXPECT_EQ(Of(r), (Flags{false, true, true, true}));
  Answered(r);
  r.AddDirectory("..");
  r.OpenDirectoryEntry(0);
  EXPECT_EQ(Of(r), (Flags{false, true, true, true}));
  Answered(r);
  r.SetPathText("C:\\data");
  r.PressEnter();
  EXPECT_EQ(Of(r), (Flags{false, true, true, true}));
  EXPECT_EQ(m.SentTexts(), (std::vector<std::string>{"KELO: Access please", "KELO: Drive, c:",
                                                      "KELO: Directory, ..", "KELO: Directory, C:\\data\\"}));
  for (const auto& s : m.sent) {
    EXPECT_EQ(s.to, "10.0.0.2");
    EXPECT_EQ(s.source, "10.0.0.1");
  }
}

TEST(RemoteBrowser, WithoutAComputerRequestsGoToAnEmptyName) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  r.SetNodeChoices({"10.0.0.1", "10.0.0.2"});
  r.SetPathText("C:\\");
  r.PressEnter();
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0].to, "");
}

TEST(RemoteBrowser, TheDeleteQuestionNamesTheFilesAndTheComputer) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  r.ChooseNode("10.0.0.2");
  r.SetPathText("C:\\data");
  for (const char* n : {"g.txt", "f.txt", "e.txt", "d.txt", "c.txt", "b.txt", "a.txt"})
    r.InsertRow(0, {std::string(n) + "F", n, "1", "TXT file", "", true});
  Answer answer;
  answer.yes = false;
  r.SetSelected({0});
  EXPECT_EQ(r.DeleteSelected(answer), 0);
  EXPECT_EQ(answer.asked, "Are you SURE you wish to DELETE the file(s)?\r\n\r\n1 file on 10.0.0.2:\r\na.txt");
  EXPECT_EQ(answer.title, "Delete?");
  r.SetSelected({0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(r.DeleteSelected(answer), 0);
  EXPECT_EQ(answer.asked, "Are you SURE you wish to DELETE the file(s)?\r\n\r\n7 files on 10.0.0.2:"
                          "\r\na.txt\r\nb.txt\r\nc.txt\r\nd.txt\r\ne.txt\r\n... and 2 more");
  EXPECT_TRUE(m.deletes.empty());
  answer.yes = true;
  r.SetSelected({1, 6});
  EXPECT_EQ(r.DeleteSelected(answer), 2);
  using D = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(m.deletes, (D{{"10.0.0.2", "C:\\data\\b.txt"}, {"10.0.0.2", "C:\\data\\g.txt"}}));
  // Nothing selected: nothing to ask. No computer chosen: said, not sent to nobody.
  answer.asked.clear();
  r.SetSelected({});
  EXPECT_EQ(r.DeleteSelected(answer), 0);
  EXPECT_EQ(answer.beeps, 1);
  EXPECT_EQ(answer.asked, "");
  r.SetNodeChoices({"10.0.0.1"});
  r.SetSelected({0});
  EXPECT_EQ(r.DeleteSelected(answer), 0);
  EXPECT_EQ(answer.warned, "No computer is chosen under \"Browse on:\": nothing was deleted.");
  EXPECT_EQ(m.deletes.size(), 2u);
}

// The row of an empty folder names no file: it is never selected, dragged or deleted.
TEST(RemoteBrowser, TheEmptyFolderRowIsNeverTakenForAFile) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  r.ChooseNode("10.0.0.2");
  r.SetPathText("C:\\Inbox");
  r.InsertRow(0, {"[empty]", "[no files]", {}, {}, {}, false});
  Answer answer;
  r.SetSelected({0});
  EXPECT_TRUE(r.selection.Empty());
  r.selection.SelectAll();
  EXPECT_TRUE(r.selection.Empty());
  r.selection.SelectKeys({"[empty]"});
  EXPECT_TRUE(r.selection.Empty());
  EXPECT_TRUE(windows::DragEntries(r).empty());
  EXPECT_EQ(r.DeleteSelected(answer), 0);
  EXPECT_TRUE(m.deletes.empty());
  EXPECT_EQ(answer.asked, "");
}

// A deletion's job tells how it ended: the row goes when the file is gone, a failure is said
// with its reason.
TEST(RemoteBrowser, ADeletedFilesRowGoesAndAFailedDeletionIsSaid) {
  test::FakeMessenger m;
  test::FakeJobSource jobs;
  RemoteBrowserModel r(m);
  r.SetJobSource(&jobs);
  r.ChooseNode("10.0.0.2");
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  r.InsertRow(0, {"b.txtF", "b.txt", "1", "TXT file", "", true});
  r.InsertRow(0, {"a.txtF", "a.txt", "1", "TXT file", "", true});
  r.RowsAnswered();
  Answer answer;
  r.SetSelected({0, 1});
  ASSERT_EQ(r.DeleteSelected(answer), 2);
  ASSERT_EQ(m.deleteJobs.size(), 2u);
  EXPECT_FALSE(m.deleteJobs[0].empty());
  EXPECT_NE(m.deleteJobs[0], m.deleteJobs[1]);
  EXPECT_EQ(jobs.wakes, 1);
  std::vector<std::pair<std::size_t, std::size_t>> removed;
  r.rowEvents.removed.Connect([&](std::size_t f, std::size_t l) { removed.emplace_back(f, l); });
  const auto record = [&](std::size_t i, transfer::JobRecord::State state, std::string reason) {
    transfer::JobRecord rec;
    rec.id = m.deleteJobs[i];
    rec.action = "Delete";
    rec.toComputer = "10.0.0.2";
    rec.toPath = m.deletes[i].second;
    rec.state = state;
    rec.reason = std::move(reason);
    return rec;
  };
  jobs.Publish({record(0, transfer::JobRecord::State::Copying, "")});
  r.Check();
  EXPECT_EQ(r.Rows().size(), 2u);
  jobs.Publish({record(0, transfer::JobRecord::State::Arrived, ""),
                record(1, transfer::JobRecord::State::Failed, "delete failed: Permission denied")});
  r.Check();
  ASSERT_EQ(r.Rows().size(), 1u);
  EXPECT_EQ(r.Rows()[0].text, "b.txt");
  EXPECT_EQ(removed, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));
  EXPECT_EQ(r.Notice(), "Not deleted on 10.0.0.2: b.txt (delete failed: Permission denied)");
  EXPECT_EQ(r.DeletionsUnderWay(), 0u);
  EXPECT_TRUE(r.selection.Keys() == std::vector<std::string>{"b.txtF"});
}

// With no job records to follow (a computer of no cluster), the directory is listed again
// shortly after a deletion, so the deleted rows go all the same.
TEST(RemoteBrowser, WithoutJobRecordsTheDirectoryIsListedAgainAfterADeletion) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  double now = 10;
  r.SetClock([&] { return now; });
  r.ChooseNode("10.0.0.1");
  r.Heard();
  r.SetPathText("C:\\data");
  r.DrivesAnswered();
  r.DirectoriesAnswered();
  r.InsertRow(0, {"a.txtF", "a.txt", "1", "TXT file", "", true});
  r.RowsAnswered();
  Answer answer;
  r.SetSelected({0});
  ASSERT_EQ(r.DeleteSelected(answer), 1);
  EXPECT_EQ(m.deleteJobs, (std::vector<std::string>{""}));
  m.sent.clear();
  now += RemoteBrowserModel::kRelistAfterDelete - 0.5;
  r.Check();
  EXPECT_TRUE(m.sent.empty());
  now += 1;
  r.Check();
  r.Check();
  EXPECT_EQ(m.SentTexts(), (std::vector<std::string>{"KELO: Directory, C:\\data\\"}));
}

TEST(RemoteBrowser, APathOrFolderThatIsNotThereIsSaid) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  r.ChooseNode("B");
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  r.AddDirectory("..");
  r.AddDirectory("gone");
  // The peer stays where it was when it cannot open what was asked for.
  r.SetPathText("C:\\nope");
  r.PressEnter();
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  EXPECT_EQ(r.Notice(), "C:\\nope\\ does not exist on B, or cannot be opened there.");
  r.OpenDirectoryEntry(1);
  EXPECT_EQ(r.Notice(), "");
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  EXPECT_EQ(r.Notice(), "C:\\data\\gone does not exist on B, or cannot be opened there.");
  // Typed in another case, or "..": the place it leads to is no news.
  r.SetPathText("c:\\DATA");
  r.PressEnter();
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  r.OpenDirectoryEntry(0);
  r.SetPathText("C:\\");
  r.DirectoriesAnswered();
  EXPECT_EQ(r.Notice(), "");
}

// A computer that sends nothing is named within seconds; the window leaves the grey state,
// asks for access again now and then, and when the computer answers goes back to where it was.
TEST(RemoteBrowser, AComputerThatDoesNotAnswerIsSaidAndPickedUpAgain) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  double now = 100;
  r.SetClock([&] { return now; });
  r.ChooseNode("B");
  r.Heard();
  r.ClearDrives();
  r.AddDrive("c:");
  r.SelectDrive(0);
  r.DrivesAnswered();
  r.Heard();
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  r.RowsAnswered();
  EXPECT_FALSE(r.AnyWaiting());
  now += 60;  // idle for a minute: nothing was asked, nothing is missing
  r.Check();
  EXPECT_EQ(r.Notice(), "");

  r.AddDirectory("sub");
  r.OpenDirectoryEntry(0);
  m.sent.clear();
  now += RemoteBrowserModel::kAnswerTimeout - 0.5;
  r.Check();
  EXPECT_TRUE(r.AnyWaiting());
  EXPECT_FALSE(r.NotAnswering());
  now += 1;
  r.Check();
  EXPECT_TRUE(r.NotAnswering());
  EXPECT_FALSE(r.AnyWaiting());
  EXPECT_NE(r.Notice().find("B does not answer"), std::string::npos) << r.Notice();
  EXPECT_TRUE(m.sent.empty());
  now += RemoteBrowserModel::kRetryInterval;
  r.Check();
  now += RemoteBrowserModel::kRetryInterval;
  r.Check();
  EXPECT_EQ(m.SentTexts(), (std::vector<std::string>{"KELO: Access please", "KELO: Access please"}));
  EXPECT_FALSE(r.AnyWaiting());
  // Asked again meanwhile: grey until that request too has had its time.
  r.Refresh();
  EXPECT_TRUE(r.AnyWaiting());
  EXPECT_NE(r.Notice().find("B does not answer"), std::string::npos);
  now += RemoteBrowserModel::kAnswerTimeout;
  r.Check();
  EXPECT_FALSE(r.AnyWaiting());
  EXPECT_TRUE(r.NotAnswering());
  now += RemoteBrowserModel::kRetryInterval;
  r.Check();
  EXPECT_EQ(m.SentTexts().back(), "KELO: Access please");

  // B answers at last, as after "Access please": its drive list, whose drive C is chosen.
  m.sent.clear();
  r.Heard();
  EXPECT_FALSE(r.NotAnswering());
  EXPECT_EQ(r.Notice(), "");
  r.ClearDrives();
  r.AddDrive("c:");
  r.SelectDrive(0);
  r.DrivesAnswered();
  EXPECT_EQ(m.SentTexts(), (std::vector<std::string>{"KELO: Drive, c:", "KELO: Directory, C:\\data\\"}));
}

TEST(RemoteBrowser, KeyboardGoesUpRefreshesTheListedDirectoryAndARowOnlyBeeps) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  r.ChooseNode("10.0.0.2");
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  r.SetPathText("C:\\typed");  // typed into the path box, not entered
  m.sent.clear();
  r.Refresh();
  r.GoUp();
  EXPECT_EQ(m.SentTexts(), (std::vector<std::string>{"KELO: Directory, C:\\data\\", "KELO: Directory, .."}));
  Answer a;
  r.ActivateRow(a);
  EXPECT_EQ(a.beeps, 1);
  EXPECT_EQ(m.sent.size(), 2u);
}

// The drive box shows the drive of the directory listed, also after a path typed on another.
TEST(RemoteBrowser, TheDriveBoxFollowsATypedPathsDrive) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  r.ChooseNode("B");
  for (const char* d : {"c:", "q:", "z: [share]"}) r.AddDrive(d);
  r.SelectDrive(2);
  r.SetPathText("Z:\\");
  r.DirectoriesAnswered();
  EXPECT_EQ(r.DriveText(), "z: [share]");
  m.sent.clear();
  r.SetPathText("c:\\data");
  r.PressEnter();
  r.SetPathText("C:\\data");
  r.DirectoriesAnswered();
  EXPECT_EQ(r.DriveText(), "c:");
  EXPECT_EQ(m.SentTexts(), (std::vector<std::string>{"KELO: Directory, c:\\data\\"}));  // nothing asked again
}

// A big listing is let go of over the ticks that follow; the model is empty at once and takes
// the same rows again meanwhile.
TEST(RemoteBrowser, ClearingABigListingEmptiesItAtOnceAndTheSameRowsComeAgain) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  auto fill = [&r] {
    for (int i = 0; i < 5000; ++i) {
      const std::string name = "file" + std::to_string(i) + ".txt";
      ASSERT_TRUE(r.InsertRow(0, browse::FileRow{name + "F", name, {}, {}, {}, true}));
    }
  };
  int resets = 0;
  r.rowEvents.reset.Connect([&] { ++resets; });
  fill();
  r.ClearRows();
  EXPECT_TRUE(r.Rows().empty());
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(r.RowsBeingReleased(), 5000u);
  fill();
  EXPECT_EQ(r.Rows().size(), 5000u);
  r.ClearRows();
  EXPECT_EQ(r.RowsBeingReleased(), 10000u);
  // A slice per tick, never all at once, until nothing is left.
  r.TellViews();
  EXPECT_GT(r.RowsBeingReleased(), 0u);
  EXPECT_LT(r.RowsBeingReleased(), 10000u);
  for (int tick = 0; tick < 100 && r.RowsBeingReleased() > 0; ++tick) r.TellViews();
  EXPECT_EQ(r.RowsBeingReleased(), 0u);
}

// The keys move to a bigger table a few at a time: while they do, every key is found and a
// repeated one refused, whichever table holds it.
TEST(KeySet, KeysAreFoundAndRepeatsRefusedWhileTheTableGrows) {
  windows::KeySet keys;
  constexpr int kKeys = 50000;
  for (int i = 0; i < kKeys; ++i) {
    ASSERT_TRUE(keys.Insert("k" + std::to_string(i))) << i;
    // The first key, moved early, and one half-way, moved while the table grows again.
    ASSERT_FALSE(keys.Insert("k0")) << i;
    ASSERT_FALSE(keys.Insert("k" + std::to_string(i / 2))) << i;
  }
  EXPECT_EQ(keys.Size(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(keys.Contains("k" + std::to_string(i))) << i;
  EXPECT_FALSE(keys.Contains("k" + std::to_string(kKeys)));
  keys.EraseSome(kKeys - 10);
  EXPECT_EQ(keys.Size(), 10u);
  keys.EraseSome(100);
  EXPECT_TRUE(keys.Empty());
  EXPECT_TRUE(keys.Insert("k0"));
}
