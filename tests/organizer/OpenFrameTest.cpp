#include "databank/Databank.h"
#include "organizer/OrganizerModel.h"
#include "shell/WindowRegistry.h"
#include "support/FakeJobSource.h"
#include "support/FakeMessenger.h"
#include "support/KeloComputer.h"

#include <gtest/gtest.h>

using namespace qor;
using organizer::OpenOutcome;
using Strings = std::vector<std::string>;

namespace {

class OpenFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BecomeKelo(p);
    p.Write("C:\\FileLoc",
            "STATUS=C:\\st\\STATUS\r\nKELO databanks=C:\\kelo\\DataBanks.loc\r\nGeneral command sets=C:\\cmds\\set_\r\n");
    // Local ID decides which files count as here. The advanced list below ends with QORC and KELO,
    // matching the QORC path and KELO Path keys.
    p.Write("C:\\st\\STATUS",
            "Local ID=10.0.0.1\r\nQORC path=C:\\qorc\\qorc.EXE\r\nKELO running=Yes\r\nKELO Path=C:\\kelo\\kelodesk.EXE\r\n");
    p.Write("C:\\kelo\\DataBanks.loc", "Collection1=C:\\kelo\\Collection1\r\n");
    p.Write("C:\\data\\here.txt", "12345");
    // Row 0 lies on this computer; rows 1 and 2 lie on 10.0.0.9.
    p.Write("C:\\kelo\\Collection1",
            "File1=qor://10.0.0.1/C:\\data\\here.txt\r\n"
            "File2=qor://10.0.0.9/D:\\far\\away.doc\r\n"
            "File3=qor://10.0.0.9/D:\\far\\other.doc\r\n");
    // Command sets: the prefix's folder holds files named prefix + application + any extension.
    p.Write("C:\\cmds\\set_KELO.nfo", "Command1=Open\r\nCommand2=Print,aFile\r\nCommand3=Show theFile\r\n");
    // Only the last extension is cut, so this file lists as viewer.x. set_Notes needs no
    // extension, while other.nfo lacks the prefix and set_dir is a folder, so neither of those two
    // is listed.
    p.Write("C:\\cmds\\set_viewer.x.nfo", "Command1=Open\r\nCommand2=Close, AFILE\r\n");
    p.Write("C:\\cmds\\set_Notes", "");
    p.Write("C:\\cmds\\other.nfo", "Command1=Open\r\n");
    p.Write("C:\\cmds\\set_dir\\inside.nfo", "");
    windows.NewStatus();
    o.Innit();
  }
  organizer::OpenFrame& f() { return o.Open(); }
  void Click(std::vector<std::size_t> rows) {
    o.SetSelected(rows);
    o.ClickFiles();
  }
  // Where a fetched copy lands: the Opened folder of the program directory, under the file's own
  // name.
  std::string ProgramCopy(const std::string& name) const { return databank::ProgramDirectory() + "\\Opened\\" + name; }

  // Members are built in this order, and windows and o are constructed from the members declared
  // above them.
  test::TempPrefix p{"open-frame"};
  test::FakeMessenger m;
  shell::WindowRegistry windows{m};
  organizer::OrganizerModel o{m, windows};
};

}  // namespace

TEST_F(OpenFrame, OpenWithListsCommandSetsAndInAdvancedModeEveryRegisteredApplication) {
  const Strings simple{"KELO", "Notes", "viewer.x"};  // by name, prefix and last extension cut
  EXPECT_EQ(f().Applications(), simple);
  EXPECT_EQ(f().Application(), "");
  f().SetAdvanced(true);
  // Advanced mode appends the registered applications after the command sets, without removing the
  // second KELO.
  EXPECT_EQ(f().Applications(), (Strings{"KELO", "Notes", "viewer.x", "QORC", "KELO"}));
  f().SetAdvanced(false);
  EXPECT_EQ(f().Applications(), simple);

  // Without "General command sets" there is no folder to list.
  ASSERT_TRUE(databank::Set(databank::kFileLoc, "General command sets", ""));
  f().InnitOpenBox();
  EXPECT_TRUE(f().Applications().empty());
}

TEST_F(OpenFrame, SimpleModeOffersFileCommandsOrAllWhenNoneNamesAFile) {
  struct Case {
    bool advanced;
    const char* app;
    Strings commands;
  };
  // Simple mode shows only commands containing "aFile". When none does, as for viewer.x, all are
  // shown; an application without a set has none.
  for (const Case& c : {Case{false, "KELO", {"Print,aFile", "Show theFile"}},
                        Case{true, "KELO", {"Open", "Print,aFile", "Show theFile"}},
                        // "AFILE" is not "aFile": the text is compared with case.
                        Case{false, "viewer.x", {"Open", "Close, AFILE"}},
                        Case{false, "Missing", {}}}) {
    f().SetAdvanced(c.advanced);
    f().ChooseApplication(c.app);
    EXPECT_EQ(f().Commands(), c.commands) << c.app << " advanced " << c.advanced;
  }
}

TEST_F(OpenFrame, ClickingRowsEnablesTheFrameForOneFileAndForcesHereForThisComputer) {
  EXPECT_FALSE(o.OpenFrameEnabled());
  Click({1});
  EXPECT_TRUE(o.OpenFrameEnabled());
  // A file on another computer enables Remote, and choosing Remote clears Here.
  EXPECT_EQ(f().FileToOpen(), "qor://10.0.0.9/D:\\far\\away.doc");
  EXPECT_TRUE(f().RemoteEnabled());
  f().ChooseRemote();
  EXPECT_FALSE(f().HereChosen());

  // A file of this computer disables Remote and forces Here, so ChooseRemote then changes nothing.
  Click({0});
  EXPECT_EQ(f().FileToOpen(), "qor://10.0.0.1/C:\\data\\here.txt");
  EXPECT_FALSE(f().RemoteEnabled());
  EXPECT_TRUE(f().HereChosen());
  f().ChooseRemote();
  EXPECT_TRUE(f().HereChosen());

  // Two rows disable the frame, since it serves a single file.
  Click({0, 2});
  EXPECT_FALSE(o.OpenFrameEnabled());
  Click({});  // nothing selected: the frame stays as it was
  EXPECT_FALSE(o.OpenFrameEnabled());
  EXPECT_EQ(f().FileToOpen(), "qor://10.0.0.1/C:\\data\\here.txt");
}

TEST_F(OpenFrame, OpenNowSendsTheApplicationCommandAndPathThroughTheConsole) {
  struct Case {
    std::size_t row;
    bool remote;
    const char* command;
    const char* to;
    const char* text;
    const char* box;  // "Use command:" afterwards
  };
  for (const Case& c : {Case{0, false, "Open", "10.0.0.1", "KELO:Open, C:\\data\\here.txt", "Open, "},
                        Case{0, false, "Print,aFile", "10.0.0.1", "KELO:Print,aFileC:\\data\\here.txt", "Print,aFile"},
                        Case{1, true, "Show theFile", "10.0.0.9", "KELO:Show theFile, D:\\far\\away.doc", "Show theFile, "}}) {
    m.sent.clear();
    Click({c.row});
    if (c.remote) f().ChooseRemote();
    f().ChooseApplication("KELO");
    f().SetCommandText(c.command);
    EXPECT_EQ(f().OpenNow(), OpenOutcome::Sent);
    ASSERT_EQ(m.sent.size(), 1u) << c.command;
    EXPECT_EQ(m.sent[0].source, "10.0.0.1");
    EXPECT_EQ(m.sent[0].to, c.to);
    EXPECT_EQ(m.sent[0].text, c.text);
    EXPECT_EQ(f().CommandText(), c.box);
  }
  // Every case opened the file where it lies, so nothing was fetched.
  EXPECT_TRUE(m.downloads.empty());
}

TEST_F(OpenFrame, HereFetchesARemoteFileAndSendsItsLocalCopyOnceArrived) {
  // An earlier copy of other.doc stands in the program directory: it must not count as arrived.
  p.Write(ProgramCopy("other.doc"), "old copy");
  // Both rows are remote and Here stays chosen, so OpenNow asks for a download and waits instead
  // of sending.
  for (std::size_t row : {1u, 2u}) {
    Click({row});
    f().ChooseApplication("KELO");
    f().SetCommandText("Open");
    EXPECT_EQ(f().OpenNow(), OpenOutcome::Waiting);
  }
  EXPECT_EQ(m.downloads, (std::vector<test::FakeMessenger::Download>{
                             {"10.0.0.9", "D:\\far\\away.doc", ProgramCopy("away.doc")},
                             {"10.0.0.9", "D:\\far\\other.doc", ProgramCopy("other.doc")}}));
  EXPECT_TRUE(m.sent.empty());
  // Watched as pending files of this computer.
  EXPECT_EQ(windows.Status(1).Pending(),
            (Strings{"qor://10.0.0.1/" + ProgramCopy("away.doc"), "qor://10.0.0.1/" + ProgramCopy("other.doc")}));
  // CheckArrivals returns how many opens still wait. Neither copy is new yet, and that includes
  // the old other.doc.
  EXPECT_EQ(f().CheckArrivals(), 2u);
  EXPECT_TRUE(m.sent.empty());

  // Once away.doc is there, its command goes to this computer with the local copy's path.
  p.Write(ProgramCopy("away.doc"), "fetched");
  EXPECT_EQ(f().CheckArrivals(), 1u);
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0].to, "10.0.0.1");
  EXPECT_EQ(m.sent[0].text, "KELO:Open, " + ProgramCopy("away.doc"));

  p.Write(ProgramCopy("other.doc"), "the new copy");
  // New contents replacing the old copy count as an arrival.
  EXPECT_EQ(f().CheckArrivals(), 0u);
  ASSERT_EQ(m.sent.size(), 2u);
  EXPECT_EQ(m.sent[1].text, "KELO:Open, " + ProgramCopy("other.doc"));
  EXPECT_EQ(f().CheckArrivals(), 0u);
  EXPECT_EQ(m.sent.size(), 2u);  // each command goes once
}

// Each fetch is a job of its own: the status window follows it by its record, and the record
// settles the wait, so a fetch that failed is given up at once rather than waited for.
TEST_F(OpenFrame, AFetchIsAJobThatTheStatusWindowFollowsAndItsRecordSettles) {
  test::FakeJobSource jobs;
  windows.SetJobSource(&jobs);
  // The same FakeJobSource feeds both the status window and the frame, so both follow the fetches'
  // records.
  f().SetJobSource(&jobs);
  for (std::size_t row : {1u, 2u}) {
    Click({row});
    f().ChooseApplication("KELO");
    f().SetCommandText("Open");
    EXPECT_EQ(f().OpenNow(), OpenOutcome::Waiting);
  }
  // There is one set of download options per fetch, each with its own non-empty job id.
  ASSERT_EQ(m.options.size(), 2u);
  const std::string away = m.options[0].jobId, other = m.options[1].jobId;
  EXPECT_FALSE(away.empty());
  EXPECT_NE(away, other);
  EXPECT_EQ(m.options[0].ifExists, "Replace");  // an earlier copy gives way
  auto& status = windows.Status(1);
  ASSERT_EQ(status.Rows().size(), 2u);
  EXPECT_EQ(status.Rows()[0].file.jobId, away);
  ASSERT_TRUE(status.Rows()[0].file.ask);
  EXPECT_EQ(status.Rows()[0].file.ask->fromPath, "D:\\far\\away.doc");

  // A record under the job's id for another file is not this job's.
  auto elsewhere = test::CopyRecord(away, "10.0.0.9", "D:\\far\\away.doc", "10.0.0.1", "C:\\elsewhere.doc",
                                    transfer::JobRecord::State::Failed);
  jobs.Publish({elsewhere});
  // This record's destination differs from the fetch's, so both opens still wait even though the
  // record says Failed.
  EXPECT_EQ(f().CheckArrivals(), 2u);

  auto arrived = test::CopyRecord(away, "10.0.0.9", "D:\\far\\away.doc", "10.0.0.1", ProgramCopy("away.doc"),
                                  transfer::JobRecord::State::Arrived);
  auto failed = test::CopyRecord(other, "10.0.0.9", "D:\\far\\other.doc", "10.0.0.1", ProgramCopy("other.doc"),
                                 transfer::JobRecord::State::Failed);
  failed.reason = "source file missing: D:\\far\\other.doc";
  EXPECT_EQ(f().Notice(), "Fetching other.doc from 10.0.0.9 first: it opens here once it has arrived.");
  jobs.Publish({arrived, failed});
  // The arrived fetch sends its command and the failed one is dropped, so nothing waits any more.
  EXPECT_EQ(f().CheckArrivals(), 0u);
  EXPECT_EQ(m.SentTexts(), (Strings{"KELO:Open, " + ProgramCopy("away.doc")}));
  // Given up, and said why.
  EXPECT_EQ(f().Notice(), "Not opened: the copy of other.doc did not arrive (failed, source file missing: D:\\far\\other.doc).");
  // The status window shows both ends; the arrived copy settles, the failed one offers a retry.
  status.FollowJobs();
  status.CheckPendingFiles();
  ASSERT_EQ(status.Rows().size(), 2u);
  // Row 0, whose copy arrived, is settled; row 1 keeps its job id, shows Failed and offers a
  // retry.
  EXPECT_TRUE(status.Rows()[0].settled);
  EXPECT_EQ(status.Rows()[1].file.jobId, other);
  EXPECT_EQ(status.Rows()[1].phase, windows::StatusWindowModel::Phase::Failed);
  EXPECT_TRUE(status.CanRetry(1));
}

TEST_F(OpenFrame, AReferenceThatCouldRedirectTheCommandSendsNothing) {
  struct Case {
    const char* reference;
    bool remote;
  };
  // The cases are a line end, a "]" in the computer part, and ".." as a path part, tried with the
  // file opening both here and remotely.
  for (const Case& c : {Case{"qor://10.0.0.1/C:\\data\\x.txt\r\nDelete, C:\\data", false},
                        Case{"qor://10.0.0.9] OTHER:Quit,/D:\\far\\x.doc", true},
                        Case{"qor://10.0.0.9/D:\\far\\..", false},
                        Case{"qor://10.0.0.9/D:\\far\\up/../../x.doc", false}}) {
    f().FilesClicked({c.reference});
    if (c.remote) f().ChooseRemote(); else f().ChooseHere();
    f().ChooseApplication("KELO");
    f().SetCommandText("Open");
    EXPECT_EQ(f().OpenNow(), OpenOutcome::Refused) << c.reference;
    EXPECT_EQ(f().Notice().rfind("Not opened", 0), 0u) << c.reference << ": " << f().Notice();
  }
  // Without an application the command would name none.
  f().FilesClicked({"qor://10.0.0.1/C:\\data\\x.txt"});
  f().ChooseHere();
  f().ChooseApplication("");
  EXPECT_EQ(f().OpenNow(), OpenOutcome::Refused);
  EXPECT_EQ(f().Notice(), "Not opened: choose an application under \"Open with:\" first.");
  f().ChooseApplication("KELO");
  // Choosing an application after a refusal sends the command and clears the notice.
  EXPECT_EQ(f().OpenNow(), OpenOutcome::Sent);
  EXPECT_EQ(f().Notice(), "");
  m.sent.clear();
  EXPECT_TRUE(m.sent.empty());
  // The file is on this computer and Here is chosen, so nothing was fetched.
  EXPECT_TRUE(m.downloads.empty());
}
