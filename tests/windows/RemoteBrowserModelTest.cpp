#include "support/FakeMessenger.h"
#include "windows/RemoteBrowserModel.h"

#include <gtest/gtest.h>

using namespace qor;
using windows::RemoteBrowserModel;

namespace {

struct Answer : windows::Question {
  bool yes = true;
  bool AskYesNo(const std::string&, const std::string&) override { return yes; }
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
