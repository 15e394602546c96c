#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "support/Modules.h"
#include "support/Wait.h"
#include "support/TempPrefix.h"
#include "windows/HostFileOpener.h"
#include "windows/LocalBrowserModel.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace qor;
using windows::LocalBrowserModel;

namespace {

struct Answer : windows::Question {
  bool yes = false;
  int asked = 0;
  bool AskYesNo(const std::string& text, const std::string& title) override {
    ++asked;
    EXPECT_EQ(text, "Are you SURE you wish to DELETE the file(s)?");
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

TEST_F(LocalBrowser, DeleteAsksFirstAndLeavesRowsUntilTheNextListing) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) p.Write(std::string("C:\\d\\") + n, "x");
  b.ChangeDirectory("C:\\d");
  Answer answer;
  b.SetSelected({0, 2});
  EXPECT_EQ(b.DeleteSelected(answer), 0);  // answered no
  EXPECT_TRUE(p.Has("C:\\d\\a.txt"));
  answer.yes = true;
  b.SetSelected({});
  EXPECT_EQ(b.DeleteSelected(answer), 0);
  EXPECT_EQ(answer.asked, 2);
  b.SetSelected({0, 2});
  EXPECT_EQ(b.DeleteSelected(answer), 2);
  EXPECT_FALSE(p.Has("C:\\d\\a.txt"));
  EXPECT_TRUE(p.Has("C:\\d\\b.txt"));
  EXPECT_FALSE(p.Has("C:\\d\\c.txt"));
  EXPECT_EQ(Names().size(), 3u);
  b.Relist();
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.txt"}));
  EXPECT_TRUE(b.selection.Empty());  // a new listing starts unselected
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
