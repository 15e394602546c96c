// Dropping entries on the three kinds of window, without a display: the requests, pending
// files and refusals of each cell of the decision, and the two drag formats.
#include "browse/FamilyMessenger.h"
#include "databank/Databank.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/Files.h"
#include "support/KeloComputer.h"
#include "windows/DragData.h"
#include "windows/DropController.h"
#include "transfer/TransferService.h"
#include "cfp/CompanionLog.h"

#include <deque>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

using namespace qor;
using windows::Overwrite;
using windows::OverwriteAnswer;
using Strings = std::vector<std::string>;

namespace {

constexpr const char* kErg = "Erg! For now you cannot copy between two remote computers.";

struct Answers : windows::Question {
  Strings told;   // title + " " + text of each warning
  Strings asked;  // destination + " | " + the name a kept copy would get
  std::deque<OverwriteAnswer> overwrite;
  int beeps = 0;
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void Warn(const std::string& text, const std::string& title) override { told.push_back(title + " " + text); }
  OverwriteAnswer AskOverwrite(const std::string& destination, const std::string& keepBoth, bool) override {
    asked.push_back(destination + " | " + keepBoth);
    if (overwrite.empty()) return {};
    const OverwriteAnswer a = overwrite.front();
    overwrite.pop_front();
    return a;
  }
  void Beep() override { ++beeps; }
};

// This computer is 10.0.0.1 with KELO's DataBank list; B is a computer browsed.
class Drop : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BecomeKelo(p);
    p.Write("C:\\FileLoc", "STATUS=C:\\st\\STATUS\r\nKELO databanks=C:\\kelo\\DataBanks.loc\r\n");
    p.Write("C:\\st\\STATUS", "Local ID=10.0.0.1\r\nKELO running=Yes\r\nKELO Path=C:\\kelo\\kelodesk.EXE\r\n");
    p.Write("C:\\kelo\\DataBanks.loc", "TDS=01-01-2026\r\nINTERNAL FLAG=EXISTS!\r\nCollection1=C:\\kelo\\Collection1\r\n");
    p.Write("C:\\kelo\\Collection1", "TDS=01-01-2026\r\nINTERNAL FLAG=EXISTS!\r\n");
    for (const char* f : {"C:\\src\\a.txt", "C:\\src\\b.txt", "C:\\in\\keep.txt"}) p.Write(f, f);
    status = reg.NewStatus();
    local = reg.NewLocal();
    local->ChangeDirectory("C:\\in");
    remote = reg.NewRemote();
    remote->ChooseNode("B");
    remote->SetPathText("C:\\drop");
    m.sent.clear();
  }
  // Rows as B's serving browser reported them.
  void RemoteRows(windows::RemoteBrowserModel& r, const Strings& names) {
    r.ClearRows();
    for (std::size_t i = 0; i < names.size(); ++i) r.InsertRow(i, browse::FileRow{names[i] + "F", names[i], "1", "TXT file", ""});
    r.RowsAnswered();
  }
  Strings Notices() const {
    Strings r;
    for (const auto& s : m.sent) r.push_back(s.to + " " + s.text);
    return r;
  }

  test::TempPrefix p{"drop"};
  test::FakeMessenger m;  // LocalId 10.0.0.1
  Answers q;
  shell::WindowRegistry reg{m};
  windows::DropController drops{reg, m, q};
  windows::StatusWindowModel* status = nullptr;
  windows::LocalBrowserModel* local = nullptr;
  windows::RemoteBrowserModel* remote = nullptr;
};

}  // namespace

// Each entry form on each kind of window: what is requested, what the status window lists as
// on its way, what the other computer is told, and what is refused or stored.
TEST_F(Drop, EveryCellOfTheDecision) {
  organizer::OrganizerModel& o = *reg.NewOrganizer();
  o.Innit();
  ASSERT_EQ(o.DataBankName(), "Collection1");
  struct Cell {
    const char* entry;
    const char* onLocal;   // the request and the pending URL
    const char* onRemote;  // the request, pending URL and notice to B; or the refusal
    const char* stored;    // in the organizer
  };
  const Cell cells[] = {
      {"C:\\src\\a.txt",  //
       "download 10.0.0.1 C:\\src\\a.txt kind 1 -> C:\\in\\a.txt; qor://10.0.0.1/C:\\in\\a.txt",
       "upload B C:\\src\\a.txt -> C:\\drop\\a.txt; qor://B/C:\\drop\\a.txt; B KELO: Pending file,C:\\drop\\a.txt",
       "qor://10.0.0.1/C:\\src\\a.txt"},
      {"qor://10.0.0.1/C:\\src\\b.txt",
       "download  qor://10.0.0.1/C:\\src\\b.txt kind 2 -> C:\\in\\b.txt; qor://10.0.0.1/C:\\in\\b.txt",
       "upload B C:\\src\\b.txt -> C:\\drop\\b.txt; qor://B/C:\\drop\\b.txt; B KELO: Pending file,C:\\drop\\b.txt",
       "qor://10.0.0.1/C:\\src\\b.txt"},
      {"qor://10.0.0.7/D:\\far\\c.txt",
       "download  qor://10.0.0.7/D:\\far\\c.txt kind 2 -> C:\\in\\c.txt; qor://10.0.0.1/C:\\in\\c.txt", kErg,
       "qor://10.0.0.7/D:\\far\\c.txt"},
      // A network path of the host's file manager names no computer: refused on a remote browser.
      {"\\\\server\\share\\d.txt",
       "download  \\\\server\\share\\d.txt kind 2 -> C:\\in\\d.txt; qor://10.0.0.1/C:\\in\\d.txt", kErg,
       "\\\\server\\share\\d.txt"},
  };
  std::size_t listed = 0;  // pending files seen so far
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.entry);
    auto outcome = [&] {
      Strings r = m.transfers;
      r.insert(r.end(), status->Pending().begin() + static_cast<std::ptrdiff_t>(listed), status->Pending().end());
      listed = status->Pending().size();
      for (const auto& n : Notices()) r.push_back(n);
      for (const auto& t : q.told) r.push_back(t);
      std::string joined;
      for (const auto& s : r) joined += (joined.empty() ? "" : "; ") + s;
      m.transfers.clear(), m.sent.clear(), q.told.clear();
      return joined;
    };
    drops.DropOnLocal(*local, {c.entry});
    EXPECT_EQ(outcome(), c.onLocal);
    drops.DropOnRemote(*remote, {c.entry});
    EXPECT_EQ(outcome(), c.onRemote);
    o.Drop({c.entry}, q);
    ASSERT_FALSE(o.Files().empty());
    EXPECT_EQ(o.Files().back().reference, c.stored);
    EXPECT_EQ(outcome(), "");
  }
}

// At a drive's root the destination has two backslashes after the colon; the status window's
// checker finds the file that arrived there and lists the directory again.
TEST_F(Drop, AtARootTheCopyArrivesAndTheCheckerSettlesIt) {
  p.Write("C:\\FileLoc", p.Read("C:\\FileLoc") + "OSKA_COMM=C:\\comm\r\n");
  ASSERT_TRUE(host::MakeDirectories("C:\\comm"));
  browse::FamilyMessenger family;
  windows::DropController real{reg, family, q};
  local->ChangeDirectory("C:\\");
  ASSERT_EQ(local->DirPath(), "C:\\");
  real.DropOnLocal(*local, {"C:\\src\\a.txt"});
  EXPECT_EQ(status->Pending(), (Strings{"qor://10.0.0.1/C:\\\\a.txt"}));
  EXPECT_FALSE(p.Has("C:\\a.txt"));  // not copied on the window's thread
  cfp::CompanionLog log("TEST.log");
  transfer::TransferService service(log);
  EXPECT_EQ(service.PollMessages(), 1);
  EXPECT_EQ(p.Read("C:\\a.txt"), "C:\\src\\a.txt");
  status->CheckPendingFiles();
  ASSERT_EQ(status->Rows().size(), 1u);
  EXPECT_TRUE(status->Rows()[0].settled);
  bool listed = false;
  for (const auto& r : local->Rows()) listed = listed || r.text == "a.txt";
  EXPECT_TRUE(listed);
}

// Rows of a remote browser dropped on one that shows another computer are refused one by one;
// the entries among them from this computer still go.
TEST_F(Drop, BetweenTwoRemoteComputersEachEntryIsRefused) {
  auto* other = reg.NewRemote();
  other->ChooseNode("C");
  other->SetPathText("C:\\far\\");
  RemoteRows(*other, {"x.txt", "y.txt"});
  other->selection.SelectAll();
  Strings entries = windows::DragEntries(*other);
  EXPECT_EQ(entries, (Strings{"qor://C/C:\\far\\x.txt", "qor://C/C:\\far\\y.txt"}));
  entries.insert(entries.begin() + 1, "C:\\src\\a.txt");
  drops.DropOnRemote(*remote, entries);
  EXPECT_EQ(q.told, (Strings{kErg, kErg}));
  EXPECT_EQ(m.transfers, (Strings{"upload B C:\\src\\a.txt -> C:\\drop\\a.txt"}));

  // A remote browser that browses this computer hands out its files for upload.
  auto* self = reg.NewRemote();
  self->ChooseNode(" 10.0.0.1 ");
  self->SetPathText("C:\\src\\");
  RemoteRows(*self, {"b.txt"});
  self->selection.SelectAll();
  m.transfers.clear();
  drops.DropOnRemote(*remote, windows::DragEntries(*self));
  EXPECT_EQ(m.transfers, (Strings{"upload B C:\\src\\b.txt -> C:\\drop\\b.txt"}));
}

// A file of the same name at the destination: skip, replace, keep both (under a name that is
// free there and not taken by this drop), and an answer for all.
TEST_F(Drop, AFileOfTheSameNameIsReplacedKeptOrSkippedAsAnswered) {
  p.Write("C:\\in\\a.txt", "old");
  p.Write("C:\\in\\a (2).txt", "older");
  q.overwrite = {{Overwrite::Skip, false}, {Overwrite::Replace, false}, {Overwrite::KeepBoth, false}};
  for (int i = 0; i < 3; ++i) drops.DropOnLocal(*local, {"C:\\src\\a.txt"});
  EXPECT_EQ(q.asked, Strings(3, "C:\\in\\a.txt | a (3).txt"));
  EXPECT_EQ(m.transfers, (Strings{"download 10.0.0.1 C:\\src\\a.txt kind 1 -> C:\\in\\a.txt",
                                  "download 10.0.0.1 C:\\src\\a.txt kind 1 -> C:\\in\\a (3).txt"}));
  EXPECT_EQ(status->Pending(), (Strings{"qor://10.0.0.1/C:\\in\\a.txt", "qor://10.0.0.1/C:\\in\\a (3).txt"}));

  // Two files of one name in one drop meet each other; "for all" asks once.
  p.Write("C:\\other\\b.txt", "other b");
  m.transfers.clear(), q.asked.clear();
  q.overwrite = {{Overwrite::KeepBoth, true}};
  drops.DropOnLocal(*local, {"C:\\src\\b.txt", "C:\\other\\b.txt", "C:\\src\\a.txt"});
  EXPECT_EQ(q.asked, (Strings{"C:\\in\\b.txt | b (2).txt"}));
  EXPECT_EQ(m.transfers, (Strings{"download 10.0.0.1 C:\\src\\b.txt kind 1 -> C:\\in\\b.txt",
                                  "download 10.0.0.1 C:\\other\\b.txt kind 1 -> C:\\in\\b (2).txt",
                                  "download 10.0.0.1 C:\\src\\a.txt kind 1 -> C:\\in\\a (3).txt"}));

  // On another computer the listing shown tells what is there (letter case aside).
  RemoteRows(*remote, {"A.TXT", "a (2).txt"});
  m.transfers.clear(), q.asked.clear();
  q.overwrite = {{Overwrite::KeepBoth, false}};
  drops.DropOnRemote(*remote, {"C:\\src\\a.txt", "C:\\src\\b.txt"});
  EXPECT_EQ(q.asked, (Strings{"C:\\drop\\a.txt | a (3).txt"}));
  EXPECT_EQ(m.transfers, (Strings{"upload B C:\\src\\a.txt -> C:\\drop\\a (3).txt", "upload B C:\\src\\b.txt -> C:\\drop\\b.txt"}));

  // A file dropped into its own directory is left alone, without a question.
  m.transfers.clear(), q.asked.clear();
  drops.DropOnLocal(*local, {"C:\\in\\keep.txt", "qor://10.0.0.1/C:\\in\\keep.txt"});
  EXPECT_TRUE(q.asked.empty());
  EXPECT_TRUE(m.transfers.empty());
}

// Every copy goes through the transfer service, also one with both ends here, with a job for
// the status windows to follow, and says what to do should a file of that name be there when it
// lands: replace it when the user said so, keep both otherwise.
TEST_F(Drop, RequestsThroughTheServiceCarryAJobAndWhatToDoWithAFileThere) {
  RemoteRows(*remote, {"a.txt"});
  q.overwrite = {{Overwrite::Replace, false}};
  drops.DropOnRemote(*remote, {"C:\\src\\a.txt", "C:\\src\\b.txt"});
  drops.DropOnLocal(*local, {"qor://10.0.0.7/D:\\far\\c.txt", "C:\\src\\a.txt"});
  ASSERT_EQ(m.options.size(), 4u);
  EXPECT_EQ(m.options[0].ifExists, "Replace");
  EXPECT_EQ(m.options[1].ifExists, "KeepBoth");
  EXPECT_EQ(m.options[2].ifExists, "KeepBoth");
  EXPECT_EQ(m.options[3].ifExists, "KeepBoth");  // C:\src\a.txt into C:\in, both ends here
  Strings ids;
  for (const auto& o : m.options) ids.push_back(o.jobId);
  for (const auto& id : ids) EXPECT_FALSE(id.empty());
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 4u);
  // The status window knows each file's job and request, so that it can follow and retry it.
  const auto files = status->PendingFiles();
  ASSERT_EQ(files.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(files[i].jobId, ids[i]);
    ASSERT_TRUE(files[i].ask);
    EXPECT_EQ(files[i].ask->options.jobId, ids[i]);
  }
  EXPECT_EQ(files[1].ask->kind, browse::TransferAsk::Kind::Upload);
  EXPECT_EQ(files[1].ask->toPath, "C:\\drop\\b.txt");
  EXPECT_EQ(files[2].ask->kind, browse::TransferAsk::Kind::Download);
  EXPECT_EQ(files[2].ask->fromPath, "qor://10.0.0.7/D:\\far\\c.txt");
  EXPECT_EQ(files[3].ask->kind, browse::TransferAsk::Kind::Download);
  EXPECT_EQ(files[3].ask->computer, "10.0.0.1");
  EXPECT_EQ(files[3].ask->toPath, "C:\\in\\a.txt");
}

// A named pipe, a device or a socket of this computer is no file to copy: dropped anywhere, from
// a path or a URL of this computer, it is named in one warning per drop, nothing is asked of
// the service, and nothing opens it (which would wait for a writer).
TEST_F(Drop, NamedPipesAreRefusedByNameWithoutBeingOpened) {
  test::PipeWatch pipe(p.Host("C:\\src\\pipe"));
  ASSERT_TRUE(pipe.made());
  const std::string refusal = "Erg! These are no ordinary files and were not copied:\r\nC:\\src\\pipe (a named pipe)";
  drops.DropOnLocal(*local, {"C:\\src\\pipe", "C:\\src\\a.txt"});
  EXPECT_EQ(q.told, (Strings{refusal}));
  EXPECT_EQ(m.transfers, (Strings{"download 10.0.0.1 C:\\src\\a.txt kind 1 -> C:\\in\\a.txt"}));
  q.told.clear(), m.transfers.clear();
  drops.DropOnLocal(*local, {"qor://10.0.0.1/C:\\src\\pipe"});
  drops.DropOnRemote(*remote, {"C:\\src\\pipe", "qor://10.0.0.1/C:\\src\\pipe"});
  EXPECT_EQ(q.told, (Strings{refusal, refusal + "\r\nC:\\src\\pipe (a named pipe)"}));
  EXPECT_TRUE(m.transfers.empty());
  EXPECT_EQ(status->Pending(), (Strings{"qor://10.0.0.1/C:\\in\\a.txt"}));
  EXPECT_EQ(pipe.waitedOn(), 0);
}

// Names come from other computers' listings: one that would climb out of the directory or is
// no name at all becomes no path; the others of the drop still go.
TEST_F(Drop, EntriesThatEndInNoFileNameAreRefusedByName) {
  drops.DropOnLocal(*local, {"qor://10.0.0.7/C:\\x\\..", "qor://10.0.0.7/C:\\x\\a/../../up.txt", "qor://10.0.0.7/C:\\x\\",
                             "qor://10.0.0.7/C:\\x\\fine.txt"});
  EXPECT_EQ(m.transfers, (Strings{"download  qor://10.0.0.7/C:\\x\\fine.txt kind 2 -> C:\\in\\fine.txt"}));
  ASSERT_EQ(q.told.size(), 1u);
  EXPECT_EQ(q.told[0], "Erg! These entries do not end in a file name and were not copied:\r\n"
                       "qor://10.0.0.7/C:\\x\\..\r\nqor://10.0.0.7/C:\\x\\a/../../up.txt\r\nqor://10.0.0.7/C:\\x\\");
}

TEST_F(Drop, TheOrganizerCreatesAndRegistersANewDataBankAndKeepsEveryReference) {
  organizer::OrganizerModel& o = *reg.NewOrganizer();
  o.Innit();
  o.SetDataBankName("Trip");
  ASSERT_FALSE(host::Exists("C:\\kelo\\Trip"));
  o.Drop({"C:\\src\\a.txt", "C:\\src\\a.txt"}, q);
  EXPECT_TRUE(databank::IsMarkedDatabank("C:\\kelo\\Trip"));
  EXPECT_EQ(databank::Query("C:\\kelo\\DataBanks.loc", "Trip"), "C:\\kelo\\Trip");
  EXPECT_EQ(o.DataBankNames(), (Strings{"Collection1", "Trip"}));
  EXPECT_EQ(databank::Query("C:\\kelo\\Trip", "File1"), "qor://10.0.0.1/C:\\src\\a.txt");
  EXPECT_EQ(databank::Query("C:\\kelo\\Trip", "File2"), "qor://10.0.0.1/C:\\src\\a.txt");
  ASSERT_EQ(o.Files().size(), 2u);
  EXPECT_EQ(o.Files()[0].size, "12");

  // Dragged out, the selected rows carry their references as stored.
  o.SetSelected({1});
  EXPECT_EQ(o.DragEntries(q), (Strings{"qor://10.0.0.1/C:\\src\\a.txt"}));
  // Without a DataBank name a drop and a drag only beep.
  o.SetDataBankName("  ");
  o.Drop({"C:\\src\\b.txt"}, q);
  EXPECT_TRUE(o.DragEntries(q).empty());
  EXPECT_EQ(q.beeps, 2);
  EXPECT_EQ(databank::Query("C:\\kelo\\Trip", "File3"), "");
}

TEST(DragData, PlainTextEntries) {
  struct Case {
    const char* text;
    Strings entries;
  };
  const Case cases[] = {
      {"C:\\a.txt\r\nqor://B/C:\\b.txt\r\n", {"C:\\a.txt", "qor://B/C:\\b.txt"}},
      {"C:\\a.txt\r\nC:\\b.txt", {"C:\\a.txt", "C:\\b.txt"}},  // the last line without its CR
      {"C:\\a.txt\nC:\\b.txt\n", {"C:\\a.txt", "C:\\b.txt"}},   // bare line feeds
      {"\r\n\r\nC:\\a.txt\r\r\n", {"C:\\a.txt"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(windows::ReadTextDragData(c.text), c.entries) << c.text;
  EXPECT_EQ(windows::TextDragData({"C:\\a.txt", "qor://B/C:\\b"}), "C:\\a.txt\r\nqor://B/C:\\b\r\n");
}

// file:// URLs map through the drive map both ways; what lies on no drive is refused by name.
TEST_F(Drop, TheListOfFilesMapsHostPathsThroughTheDrives) {
  p.Write("C:\\in\\with space%.txt", "x");
  const Strings paths{"C:\\in\\with space%.txt", "C:\\src\\a.txt"};
  const std::string list = windows::UriListOf(paths);
  EXPECT_EQ(list.find("file://" + std::filesystem::canonical(p.Host("C:\\in")).string() + "/"), 0u) << list;
  EXPECT_NE(list.find("with%20space%25.txt\r\n"), std::string::npos) << list;
  EXPECT_EQ(windows::ReadUriList(list).entries, paths);
  EXPECT_TRUE(windows::ReadUriList(list).refused.empty());

  const std::string outside = p.MakeHostDir("outside") + "/x.txt";
  const std::string dropped = "# a comment\r\nfile://" + p.Host("C:\\src\\a.txt") + "\r\nfile://" + outside +
                              "\r\nfile://otherhost/tmp/y\r\nhttp://example.invalid/z\r\nfile:///tmp/line%0Aend\r\n";
  // Without the Z: drive over the whole host, a folder beside the prefix is on no drive.
  ASSERT_TRUE(std::filesystem::remove(p.prefix() + "/dosdevices/z:"));
  const Strings entries = drops.Read({true, dropped, "ignored when a list of files is offered"});
  EXPECT_EQ(entries, (Strings{"C:\\src\\a.txt"}));
  ASSERT_EQ(q.told.size(), 1u);
  EXPECT_EQ(q.told[0], "Erg! These files lie on no drive of this computer and were not copied:\r\n" + outside +
                           "\r\nfile://otherhost/tmp/y\r\nhttp://example.invalid/z\r\nfile:///tmp/line%0Aend");
  EXPECT_EQ(drops.Read({false, "", "C:\\a\r\nC:\\b"}), (Strings{"C:\\a", "C:\\b"}));
}
