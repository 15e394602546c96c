#include "support/FakeMessenger.h"
#include "windows/KeySet.h"
#include "windows/RemoteBrowserModel.h"

#include <gtest/gtest.h>

using namespace qor;
using windows::RemoteBrowserModel;

namespace {

struct Answer : windows::Question {
  bool yes = true;
  int beeps = 0;
  bool AskYesNo(const std::string&, const std::string&) override { return yes; }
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

TEST(RemoteBrowser, DeleteRequestsEachSelectedRowOnTheComputer) {
  test::FakeMessenger m;
  RemoteBrowserModel r(m);
  r.ChooseNode("10.0.0.2");
  r.SetPathText("C:\\data");
  r.InsertRow(0, {"[empty]", "[no files]", {}, {}, {}, false});
  r.InsertRow(0, {"a.txtF", "a.txt", "1", "TXT file", "", true});
  Answer answer;
  answer.yes = false;
  r.SetSelected({0, 1});
  EXPECT_EQ(r.DeleteSelected(answer), 0);
  answer.yes = true;
  r.SetSelected({});
  EXPECT_EQ(r.DeleteSelected(answer), 0);
  EXPECT_TRUE(m.deletes.empty());
  r.SetSelected({0, 1});
  EXPECT_EQ(r.DeleteSelected(answer), 2);
  using D = std::vector<std::pair<std::string, std::string>>;
  // Every selected row is asked for, the "[no files]" placeholder too: the request names the
  // path box text and the row's text, as the family's browser does, and the peer's service
  // finds no such file and logs it. The placeholder stands only when the peer listed no file
  // in that directory, so the request cannot reach a file the user did not pick.
  EXPECT_EQ(m.deletes, (D{{"10.0.0.2", "C:\\data\\a.txt"}, {"10.0.0.2", "C:\\data\\[no files]"}}));
  EXPECT_EQ(r.Rows().size(), 2u);  // nothing is refreshed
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
