#include "browse/Protocol.h"
#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "support/Files.h"
#include "support/Modules.h"
#include "support/Wait.h"
#include "support/TempPrefix.h"
#include "windows/HostFileOpener.h"
#include "windows/LocalBrowserModel.h"
#include "windows/SortKeys.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace qor;
using windows::LocalBrowserModel;

namespace {

struct Answer : windows::Question {
  bool yes = false;
  int asked = 0;
  int beeps = 0;
  std::string question;
  void Beep() override { ++beeps; }
  std::function<void(const std::string&, const std::string&)> tell;
  void Tell(const std::string& text, const std::string& title) override {
    if (tell) tell(text, title);
  }
  bool AskYesNo(const std::string& text, const std::string& title) override {
    ++asked;
    question = text;
    EXPECT_EQ(title, "Delete?");
    return yes;
  }
};

class LocalBrowser : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetModules(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> r;
    for (const auto& row : b.Rows()) r.push_back(row.text);
    return r;
  }
  test::TempPrefix p{"local"};
  LocalBrowserModel b;
};

}  // namespace

TEST_F(LocalBrowser, RowsFollowTheTypeRuleInNameOrder) {
  p.Write("C:\\t\\notes.txt", "12345");
  p.Write("C:\\t\\archive.tar.gz", "");
  p.Write("C:\\t\\data.", "");
  p.Write("C:\\t\\README", "plain text");
  p.Write("C:\\t\\Bank", "INTERNAL FLAG=whatever\r\n");
  p.Write("C:\\t\\.hidden.cfg", "");
  p.Write("C:\\t\\sub\\inner.txt", "");
  b.ChangeDirectory("C:\\t");
  EXPECT_EQ(Names(), (std::vector<std::string>{".hidden.cfg", "archive.tar.gz", "Bank", "data.", "notes.txt", "README"}));
  struct Case { std::size_t row; const char* type; };
  for (const Case& c : {Case{0, "HIDDEN.CFG file"}, Case{1, "TAR.GZ file"}, Case{2, "QOR databank"},
                        Case{3, " file"}, Case{4, "TXT file"}, Case{5, "Unkown"}})
    EXPECT_EQ(b.Rows()[c.row].type, c.type) << b.Rows()[c.row].text;
  const auto& notes = b.Rows()[4];
  EXPECT_EQ(notes.key, "C:\\t\\notes.txtF");
  EXPECT_EQ(notes.size, "5");
  EXPECT_EQ(notes.modified, windows::ModifiedText(host::Stat("C:\\t\\notes.txt")->mtimeSec));
  EXPECT_EQ(b.SubdirectoryNames(), (std::vector<std::string>{"sub"}));
  EXPECT_EQ(b.SubdirectoryPaths(), (std::vector<std::string>{"C:\\t\\sub"}));
}

// A named pipe is listed for what it is and never opened (a dot-less name is otherwise read to
// see whether it is a databank): the listing does not wait for a writer. A peer is never sent
// it, since it could only take it for a file it cannot copy.
TEST_F(LocalBrowser, ANamedPipeIsListedForWhatItIsAndNeverSentToAPeer) {
  p.Write("C:\\t\\a.txt", "12345");
  test::PipeWatch pipe(p.Host("C:\\t\\pipe")), dotted(p.Host("C:\\t\\b.fifo"));
  ASSERT_TRUE(pipe.made() && dotted.made());
  b.ChangeDirectory("C:\\t");
  ASSERT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.fifo", "pipe"}));
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(b.Rows()[i].type, "Named pipe");
    EXPECT_EQ(b.Rows()[i].size, "");
    EXPECT_FALSE(b.Rows()[i].regular);
  }
  EXPECT_TRUE(b.Rows()[0].regular);
  EXPECT_EQ(browse::FileListAnswer(b.Rows(), 0, b.Rows().size()), "KELO: File list,a.txt)5]TXT file>" + b.Rows()[0].modified + "\r\n");
  EXPECT_EQ(pipe.waitedOn() + dotted.waitedOn(), 0);
}

TEST_F(LocalBrowser, RootPathsHaveOneBackslashAndEmptyDirectoriesNoRows) {
  p.Write("C:\\top.txt", "");
  ASSERT_TRUE(host::MakeDirectories("C:\\void"));
  b.Innit();
  EXPECT_EQ(b.DriveEntries(), (std::vector<std::string>{"c:", "z:"}));
  EXPECT_EQ(b.DirPath(), "C:\\");
  ASSERT_FALSE(b.Rows().empty());
  EXPECT_EQ(b.Rows().back().key, "C:\\top.txtF");
  b.ChangeDirectory("void");
  EXPECT_EQ(b.DirPath(), "C:\\void");
  EXPECT_TRUE(b.Rows().empty());
}

TEST_F(LocalBrowser, DirectoryNamesResolveAgainstTheDirectoryShown) {
  ASSERT_TRUE(host::MakeDirectories("C:\\a\\b\\sub"));
  ASSERT_TRUE(host::MakeDirectories("C:\\x,y"));
  struct Case { const char* from; const char* where; const char* to; };
  const Case cases[] = {
      {"C:\\a\\b", "\\", "C:\\"},
      {"C:\\a\\b", ".", "C:\\a\\b"},
      {"C:\\a\\b", "..", "C:\\a"},
      {"C:\\", "..", "C:\\"},
      {"C:\\a\\b", "sub", "C:\\a\\b\\sub"},
      {"C:\\a\\b", "SUB", "C:\\a\\b\\SUB"},
      {"C:\\a\\b", "c:\\x,y\\", "C:\\x,y"},  // a full path, comma and closing backslash
      {"C:\\a\\b", "C:", "C:\\"},
      {"C:\\a\\b", "C:\\a\\b\\sub\\..\\..", "C:\\a"},
      {"C:\\a\\b", "missing", "C:\\a\\b"},   // cannot be opened: stays
      {"C:\\a\\b", "Q:\\", "C:\\a\\b"},
      {"C:\\a\\b", "", "C:\\a\\b"},
  };
  for (const auto& c : cases) {
    b.ChangeDirectory(c.from);
    ASSERT_EQ(b.DirPath(), c.from);
    b.ChangeDirectory(c.where);
    EXPECT_EQ(b.DirPath(), c.to) << c.from << " + " << c.where;
  }
}

TEST_F(LocalBrowser, ChoosingADriveReturnsToItsCurrentDirectory) {
  ASSERT_TRUE(host::MakeDirectories("C:\\deep\\er"));
  b.Innit();
  b.ChangeDirectory("C:\\deep\\er");
  b.ChooseDrive('z');
  EXPECT_EQ(b.DirPath(), "Z:\\");
  b.ChooseDrive('c');
  EXPECT_EQ(b.DirPath(), "C:\\deep\\er");
  b.ChooseDrive('q');  // no such drive
  EXPECT_EQ(b.DirPath(), "C:\\deep\\er");
}

TEST_F(LocalBrowser, MainAreaBelongsToTheLocalUserOnly) {
  struct Case { const char* text; bool enabled; };
  for (const Case& c : {Case{"Local", true}, Case{"  local ", true}, Case{"LOCAL", true},
                        Case{"10.0.0.2", false}, Case{"", false}, Case{"Local2", false}}) {
    b.SetForUserText(c.text);
    EXPECT_EQ(b.MainAreaEnabled(), c.enabled) << "'" << c.text << "'";
  }
}

TEST_F(LocalBrowser, DeleteAsksFirstThenDeletedRowsLeaveAndFailuresAreNamed) {
  for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) p.Write(std::string("C:\\d\\") + n, "x");
  b.ChangeDirectory("C:\\d");
  Answer answer;
  std::vector<std::string> told;
  answer.tell = [&](const std::string& text, const std::string& title) { told.push_back(title + ": " + text); };
  std::vector<std::pair<std::size_t, std::size_t>> removed;
  b.rowEvents.removed.Connect([&](std::size_t f, std::size_t l) { removed.emplace_back(f, l); });
  b.SetSelected({0, 2, 3});
  EXPECT_EQ(b.DeleteSelected(answer), 0);  // answered no
  EXPECT_TRUE(p.Has("C:\\d\\a.txt"));
  // The question names the files and where they are.
  EXPECT_EQ(answer.question,
            "Are you SURE you wish to DELETE the file(s)?\r\n\r\n3 files on this computer:\r\na.txt\r\nc.txt\r\nd.txt");
  answer.yes = true;
  b.SetSelected({});
  EXPECT_EQ(b.DeleteSelected(answer), 0);  // nothing selected: nothing to ask
  EXPECT_EQ(answer.asked, 1);
  EXPECT_EQ(answer.beeps, 1);
  // c.txt cannot be deleted: a directory took its name after the listing.
  ASSERT_TRUE(host::Remove("C:\\d\\c.txt"));
  ASSERT_TRUE(host::MakeDirectories("C:\\d\\c.txt"));
  b.SetSelected({0, 2, 3, 4});
  EXPECT_EQ(b.DeleteSelected(answer), 3);
  EXPECT_FALSE(p.Has("C:\\d\\a.txt"));
  EXPECT_TRUE(p.Has("C:\\d\\b.txt"));
  EXPECT_FALSE(p.Has("C:\\d\\e.txt"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.txt", "c.txt"}));
  // From the last run to the first, each in the positions the rows had then.
  EXPECT_EQ(removed, (std::vector<std::pair<std::size_t, std::size_t>>{{3, 4}, {0, 0}}));
  EXPECT_EQ(told, (std::vector<std::string>{"Delete: These files could not be deleted:\r\nc.txt"}));
  EXPECT_EQ(b.selection.Keys(), (std::vector<std::string>{"C:\\d\\c.txtF"}));
}

TEST_F(LocalBrowser, KeyboardEntersAndLeavesDirectories) {
  ASSERT_TRUE(host::MakeDirectories("C:\\k\\one"));
  ASSERT_TRUE(host::MakeDirectories("C:\\k\\two"));
  b.ChangeDirectory("C:\\k");
  b.EnterSubdirectory(1);
  EXPECT_EQ(b.DirPath(), "C:\\k\\two");
  b.GoUp();
  EXPECT_EQ(b.DirPath(), "C:\\k");
  b.EnterSubdirectory(9);
  EXPECT_EQ(b.DirPath(), "C:\\k");
}

TEST(SortKeys, SizesAsNumbersDatesAsDatesTextWithoutCase) {
  using windows::SortAs;
  using windows::SortKeyOf;
  EXPECT_LT(SortKeyOf("9", SortAs::Size), SortKeyOf("10", SortAs::Size));
  EXPECT_LT(SortKeyOf("Unknown", SortAs::Size), SortKeyOf("0", SortAs::Size));
  EXPECT_LT(SortKeyOf("12-31-2025 23:59:59", SortAs::Date), SortKeyOf("01-01-2026 00:00:00", SortAs::Date));
  EXPECT_LT(SortKeyOf("02-01-2026 09:00:00", SortAs::Date), SortKeyOf("02-01-2026 10:00:00", SortAs::Date));
  EXPECT_LT(SortKeyOf("DOESN'T EXIST", SortAs::Date), SortKeyOf("01-01-1990 00:00:00", SortAs::Date));
  EXPECT_EQ(SortKeyOf("abc", SortAs::Text), SortKeyOf("ABC", SortAs::Text));
  EXPECT_LT(SortKeyOf("a.txt", SortAs::Text), SortKeyOf("B.txt", SortAs::Text));
}

TEST_F(LocalBrowser, SelectionFollowsItsFilesWhenTheListingChangesUnderIt) {
  for (const char* n : {"b.txt", "d.txt"}) p.Write(std::string("C:\\s\\") + n, "x");
  b.ChangeDirectory("C:\\s");
  int resets = 0, selectionChanges = 0;
  b.rowEvents.reset.Connect([&] { ++resets; });
  b.selection.changed.Connect([&] { ++selectionChanges; });
  b.SetSelected({1, 7});  // d.txt; no row 7
  EXPECT_EQ(b.selection.Keys(), (std::vector<std::string>{"C:\\s\\d.txtF"}));
  p.Write("C:\\s\\a.txt", "x");
  b.selection.SelectKeys({"C:\\s\\d.txtF", "C:\\s\\gone.txtF"});
  EXPECT_EQ(b.selection.Rows(), (std::vector<std::size_t>{1}));
  b.selection.SelectAll();
  EXPECT_EQ(b.selection.Rows(), (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(b.selection.IsSelected(1));
  EXPECT_EQ(selectionChanges, 2);  // choosing the same file again changes nothing
  b.Relist();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "d.txt"}));
}

TEST_F(LocalBrowser, OpeningPassesThePathAsOneArgumentWithoutAShell) {
  // A name a shell would split and act upon.
  const std::string name = "x; touch pwned $(id).txt";
  p.Write("C:\\o\\" + name, "");
  b.ChangeDirectory("C:\\o");
  ASSERT_EQ(b.Rows().size(), 1u);
  // The opener here is "rm --": the file goes only if its path arrived as one argument.
  windows::HostFileOpener opener({"rm", "--"});
  ASSERT_TRUE(b.OpenRow(0, opener));
  EXPECT_TRUE(test::WaitUntil([&] { return !p.Has("C:\\o\\" + name); }));
  b.Relist();
  EXPECT_TRUE(b.Rows().empty());  // nothing else was created
  EXPECT_FALSE(b.OpenRow(5, opener));
}

// A view that drives the listing gets a big directory in steps: the directory box first, then
// the rows appended in batches, one notification each, ending with what an unstepped listing
// shows; a row asked for by name is selected when it comes; a window that starts serving a
// peer mid-way finishes at once. A small directory is listed at once all the same.
// Names are sorted a few thousand at a time as they are read and the rows merged from those
// runs: across runs the rows keep the name order (without case, then with it) and the
// subdirectories are in theirs.
TEST_F(LocalBrowser, RowsOfADirectoryOfManyNamesComeInNameOrderAcrossSortedRuns) {
  // Every other name starts in capitals: a sort with case would put them all first.
  std::vector<std::string> names, dirs;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string((i * 7919) % 10000);
    names.push_back((i % 2 ? "a" : "B") + n + ".txt");
    // A few names that differ from another only in case, most likely in another run.
    if (i % 500 == 3) names.push_back("A" + n + ".txt");
    if (i % 1000 == 7) dirs.push_back((i / 1000 % 2 ? "c" : "D") + n);
  }
  ASSERT_TRUE(host::MakeDirectories("C:\\many"));
  const std::string many = p.Host("C:\\many");  // once: each look-up reads the folder
  for (const auto& n : names) std::ofstream(many + "/" + n).put('x');
  for (const auto& d : dirs) ASSERT_TRUE(host::MakeDirectories("C:\\many\\" + d));
  const auto nameOrder = [](const std::string& x, const std::string& y) {
    const std::string ux = host::Upper(x), uy = host::Upper(y);
    return ux != uy ? ux < uy : x < y;
  };
  std::sort(names.begin(), names.end(), nameOrder);
  std::sort(dirs.begin(), dirs.end(), nameOrder);
  b.ListInSteps(true);
  b.ChangeDirectory("C:\\many");
  while (b.ContinueListing(std::chrono::nanoseconds(0))) {
  }
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(b.SubdirectoryNames(), dirs);
}

TEST_F(LocalBrowser, ABigDirectoryIsListedInStepsWithOneNotificationPerBatch) {
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) p.Write("C:\\big\\f" + std::to_string(100000 + i) + ".txt", std::to_string(i));
  p.Write("C:\\big\\sub\\x", "");
  LocalBrowserModel whole;
  whole.ChangeDirectory("C:\\big");
  ASSERT_EQ(whole.Rows().size(), static_cast<std::size_t>(kFiles));

  b.ListInSteps(true);
  int waiting = 0, resets = 0;
  std::vector<std::pair<std::size_t, std::size_t>> batches;
  b.waitingChanged.Connect([&] { ++waiting; });
  b.rowEvents.reset.Connect([&] { ++resets; });
  b.rowEvents.inserted.Connect([&](std::size_t f, std::size_t l) { batches.emplace_back(f, l); });
  b.ChangeDirectory("C:\\big");
  EXPECT_TRUE(b.Listing());
  EXPECT_TRUE(b.RowsWaiting());
  EXPECT_EQ(waiting, 1);
  EXPECT_TRUE(b.Rows().empty());
  b.SelectByName("f101400.txt");  // what opening a file from the organizer does
  int steps = 0;
  while (b.ContinueListing(std::chrono::nanoseconds(0))) {
    ++steps;
    if (!b.Rows().empty()) EXPECT_EQ(b.SubdirectoryNames(), (std::vector<std::string>{"sub"}));
  }
  EXPECT_GT(steps, 4);
  EXPECT_FALSE(b.Listing());
  EXPECT_FALSE(b.RowsWaiting());
  EXPECT_EQ(waiting, 2);
  EXPECT_EQ(resets, 1);
  ASSERT_GT(batches.size(), 2u);
  std::size_t next = 0;
  for (const auto& [first, last] : batches) {
    EXPECT_EQ(first, next);
    next = last + 1;
  }
  EXPECT_EQ(next, static_cast<std::size_t>(kFiles));
  EXPECT_EQ(b.Rows(), whole.Rows());
  EXPECT_EQ(b.selection.Keys(), (std::vector<std::string>{"C:\\big\\f101400.txtF"}));

  b.Relist();
  ASSERT_TRUE(b.ContinueListing(std::chrono::nanoseconds(0)));
  b.SetForUserText("PEER");
  EXPECT_FALSE(b.Listing());
  EXPECT_EQ(b.Rows(), whole.Rows());

  b.SetForUserText("Local");
  const int before = waiting;
  b.ChangeDirectory("C:\\big\\sub");
  EXPECT_FALSE(b.Listing());
  EXPECT_FALSE(b.RowsWaiting());
  EXPECT_EQ(waiting, before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"x"}));
}
