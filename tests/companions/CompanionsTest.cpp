// The companions' rules tested in one process: set-up, console delivery, transfer requests on
// one computer, and the STATUS repair.
#include "cfp/Cfp.h"
#include "companions/ClusterShare.h"
#include "companions/CompanionLog.h"
#include "companions/ComputerSetup.h"
#include "companions/Console.h"
#include "companions/StatusMender.h"
#include "companions/TransferRequest.h"
#include "companions/TransferService.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace qor;
using companions::ClusterShare;
using companions::ComputerSetup;

namespace {

// Clears the cached in-process state of the databank, CFP, status and messaging modules, so the
// next step reads everything from the files, as a new process would.
void ResetModules() {
  db::ResetForTests();
  cfp::ResetForTests();
  status::ResetForTests();
  msg::ResetForTests();
}

// A computer set up by `qor init --id <id>` in a fresh prefix.
class Computer : public ::testing::Test {
 protected:
  // The prefix member p is built before SetUp runs, so init writes into a fresh prefix of its own.
  void SetUp() override {
    ResetModules();
    companions::SetupOptions o;
    o.id = "HOST1";
    std::ostringstream out, err;
    ASSERT_EQ(ComputerSetup::Run(o, out, err), 0) << err.str();
    ResetModules();  // the programs below start as fresh processes would
  }
  std::string FileLoc(const char* key) { return db::Query(db::kFileLoc, key); }
  // Appends an entry to the console's input queue, as a program on this computer would.
  void Queue(const std::string& entry) {
    std::string path = FileLoc("QORC PO Input");
    cfp::WriteEntry(path, entry);
  }

  // The log is named TEST.log; the transfer test reads it from the program folder to find the
  // reasons given for rejected requests.
  test::TempPrefix p{"companions"};
  companions::CompanionLog log{"TEST.log"};
};

}  // namespace

// SafeName trims spaces and returns "" for anything that cannot be a single plain folder name.
// That covers empty and blank names, dot names, separators, a drive colon, wildcards, line breaks,
// a leading dot and '='.
TEST(ClusterShareNames, OnlyPlainNamesBecomeFolders) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"10.0.0.7", "10.0.0.7"}, {"  hostb ", "hostb"}, {"", ""},          {"   ", ""},
      {"..", ""},               {".", ""},             {"a\\b", ""},      {"a/b", ""},
      {"C:", ""},               {"x*", ""},            {"a\r\nb", ""},    {".hidden", ""},
      {"k=v", ""},
  };
  // The brackets in the failure message make leading and trailing spaces visible.
  for (const auto& c : cases) EXPECT_EQ(ClusterShare::SafeName(c.address), c.name) << "[" << c.address << "]";
}

TEST_F(Computer, InitWritesTheFamilyLocationsAndIsIdempotent) {
  EXPECT_EQ(FileLoc("OSKA_COMM"), ComputerSetup::kMessagingDir);
  EXPECT_EQ(FileLoc("QORC PO Input"), ComputerSetup::kConsoleInput);
  EXPECT_EQ(FileLoc("Temporary path"), ComputerSetup::kTemporaryPath);
  EXPECT_EQ(FileLoc("STATUS"), std::string(ComputerSetup::kTemporaryPath) + "\\STATUS");
  // A next serial of 4 shows that init has already filled Viewer.nfo's Command serials below 4.
  EXPECT_EQ(db::NextSerial(FileLoc("General command sets") + "Viewer.nfo", "Command"), 4);
  EXPECT_EQ(status::LocalId(), "HOST1");
  EXPECT_TRUE(host::IsDirectory(ComputerSetup::kMessagingDir));
  const ClusterShare share(FileLoc("QORC Cluster Nodes"));
  // Membership ignores case, so "host1" finds HOST1.
  EXPECT_TRUE(share.IsMember("host1"));
  // A node is online only while its console runs.
  EXPECT_FALSE(share.IsOnline("HOST1"));

  // A value set by hand survives a second run; an option that names a value replaces it.
  (void)db::Set(db::kFileLoc, "OSKA_COMM", "C:\\Mine");
  ResetModules();
  std::ostringstream out, err;
  companions::SetupOptions again;
  // A run with no options at all.
  ASSERT_EQ(ComputerSetup::Run(again, out, err), 0) << err.str();
  EXPECT_EQ(out.str().find("created     FileLoc"), std::string::npos) << out.str();
  // Each output line begins with a fixed-width word: created, left alone, or changed.
  EXPECT_NE(out.str().find("left alone  FileLoc \"OSKA_COMM\" = C:\\Mine"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("left alone  STATUS \"Local ID\" = HOST1"), std::string::npos);
  EXPECT_EQ(FileLoc("OSKA_COMM"), "C:\\Mine");

  ResetModules();
  companions::SetupOptions rename;
  rename.id = "HOST2";
  // A new id together with a cluster folder repoints the nodes location to Q:\Nodes and creates
  // the inbox and spool folders for the new id.
  rename.clusterDir = p.MakeHostDir("share");
  std::ostringstream out2;
  ASSERT_EQ(ComputerSetup::Run(rename, out2, err), 0) << err.str();
  ResetModules();
  EXPECT_EQ(status::LocalId(), "HOST2");
  EXPECT_EQ(FileLoc("QORC Cluster Nodes"), "Q:\\Nodes");
  EXPECT_NE(out2.str().find("changed     FileLoc \"QORC Cluster Nodes\""), std::string::npos) << out2.str();
  EXPECT_TRUE(host::IsDirectory("Q:\\Inbox\\HOST2"));
  EXPECT_TRUE(host::IsDirectory("Q:\\Spool\\HOST2"));
}

TEST(InitOptions, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--id"}, {"--id", "a/b"}, {"--id", "0.0.0.0"}, {"--drive", "D"}, {"--drive", "1=/x"}, {"--bogus"},
      {"--cluster", ""}};
  for (const auto& args : bad) {
    companions::SetupOptions o;
    std::string error;
    EXPECT_FALSE(ComputerSetup::ParseArgs(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  companions::SetupOptions o;
  std::string error;
  // The "--id=B" form is accepted as well, and the drive letter "d" comes back in upper case as
  // 'D'.
  ASSERT_TRUE(ComputerSetup::ParseArgs({"--id=B", "--drive", "d=/srv", "--cluster", "/share"}, o, error)) << error;
  EXPECT_EQ(o.id, "B");
  ASSERT_EQ(o.drives.size(), 1u);
  EXPECT_EQ(o.drives[0].first, 'D');
  EXPECT_EQ(o.clusterDir, "/share");
}

TEST_F(Computer, ConsoleDeliversToProgramsOfThisComputer) {
  std::ostringstream user;
  companions::Console console(user, log);
  console.Start();
  EXPECT_TRUE(status::IsAppRunning("QORC"));
  EXPECT_TRUE(ClusterShare::Locate().IsOnline("HOST1"));

  // Malformed commands in between must neither stall the queue nor reach anyone.
  Queue("SET SOURCE = 10.0.0.7\r\nDO KELO: Access please");
  Queue("SET SOURCE = 10.0.0.7\r\nFROBNICATE KELO:x");
  // The closing ']' is missing, so the entry is refused.
  Queue("SET SOURCE = 10.0.0.7\r\nSENDTO [HOST1 KELO:x");
  // A program name with path parts must not create a file outside the QOR folders.
  Queue("SET SOURCE = 10.0.0.7\r\nDO ..\\..\\evil:x");
  Queue("SET SOURCE = 10.0.0.7\r\nDO no colon here");
  // SENDTO this computer's own id, in any case, is delivered here; User texts go to the user
  // stream.
  Queue("SET SOURCE = HOST1\r\nSENDTO [host1] User:!!");
  Queue("SET SOURCE = 10.0.0.9\r\nSENDTO [0.0.0.0] VIEWER:Open theFile, C:\\a.txt\r\nsecond line");
  // Poll returns how many entries it handled; calling it until it returns 0 drains the queue.
  while (console.Poll() > 0) {
  }

  // KELO had no interface key yet: the console names the default its receiver would choose.
  EXPECT_EQ(FileLoc("KELO interface"), "C:\\QOR\\KELO\\KELO.interface.POF");
  std::string kelo = FileLoc("KELO interface");
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "SET SOURCE = 10.0.0.7\r\n Access please\r\n");
  cfp::DeleteTopEntry(kelo);
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "");
  std::string viewer = FileLoc("VIEWER interface");
  EXPECT_EQ(cfp::ReadTopEntry(viewer), "SET SOURCE = 10.0.0.9\r\nOpen theFile, C:\\a.txt\r\nsecond line\r\n");
  EXPECT_EQ(user.str(), "User:!!\n");
  // The queue file remains, but empty.
  EXPECT_EQ(host::Stat(FileLoc("QORC PO Input"))->size, 0);
  EXPECT_FALSE(host::Exists("C:\\evil.interface.POF"));

  console.Stop();
  EXPECT_FALSE(status::IsAppRunning("QORC"));
  // Stopping takes the node offline but keeps it a member.
  EXPECT_FALSE(ClusterShare::Locate().IsOnline("HOST1"));
  EXPECT_TRUE(ClusterShare::Locate().IsMember("HOST1"));
}

TEST_F(Computer, ConsoleParksTextsForOtherComputersInTheirInbox) {
  const ClusterShare share = ClusterShare::Locate();
  // Registers HOSTB as a member that is offline.
  ASSERT_TRUE(share.MarkNode("HOSTB", false));
  std::ostringstream user;
  companions::Console console(user, log);
  console.Start();
  // A member's texts are parked in its inbox even while it is offline. Unknown or unsafe targets
  // are dropped and get no inbox.
  Queue("SET SOURCE = HOST1\r\nSENDTO [hostb] KELO:hello");
  Queue("SET SOURCE = HOST1\r\nSENDTO [STRANGER] KELO:lost");
  Queue("SET SOURCE = HOST1\r\nSENDTO [../x] KELO:lost");
  while (console.Poll() > 0) {
  }
  const auto parked = ClusterShare::Pending(share.InboxDir("HOSTB"), "");
  ASSERT_EQ(parked.size(), 1u);
  // A parked item is "QORC FROM" plus the sender, then the SOURCE line and the text without the
  // SENDTO part, with no trailing line break.
  EXPECT_EQ(host::ReadWhole(share.InboxDir("HOSTB") + "\\" + parked[0]).value(),
            "QORC FROM HOST1\r\nSET SOURCE = HOST1\r\nKELO:hello");
  EXPECT_FALSE(host::IsDirectory(share.InboxDir("STRANGER")));
  console.Stop();
}

TEST_F(Computer, ConsoleHoldsTextsBackFromAFullQueueAndKeepsTheirOrder) {
  std::ostringstream user;
  companions::Console console(user, log);
  console.Start();
  // KELO is not reading: its queue has reached the limit.
  std::string kelo = companions::Console::InterfaceFileOf("KELO");
  // One entry whose body alone is kQueueLimitBytes long brings KELO's queue to the limit.
  cfp::WriteEntry(kelo, "SET SOURCE = HOST1\r\n" + std::string(companions::Console::kQueueLimitBytes, 'x'));
  const auto fullSize = host::Stat(kelo)->size;
  for (const char* text : {"KELO:one", "VIEWER:other", "KELO:two"}) Queue(std::string("SET SOURCE = HOST1\r\nDO ") + text);
  while (console.Poll() > 0) {
  }
  // Nothing more reaches KELO, the other program is not held up, and KELO's texts wait.
  EXPECT_EQ(host::Stat(kelo)->size, fullSize);
  std::string viewer = FileLoc("VIEWER interface");
  EXPECT_EQ(cfp::ReadTopEntry(viewer), "SET SOURCE = HOST1\r\nother\r\n");
  const ClusterShare share = ClusterShare::Locate();
  // Each held text is parked as its own item in this computer's own inbox, giving 2.
  EXPECT_EQ(ClusterShare::Pending(share.InboxDir("HOST1"), "").size(), 2u);

  // KELO takes its big entry; a text queued now must still come after the waiting ones.
  cfp::DeleteTopEntry(kelo);
  // The test requires the parked texts to reach KELO before this newer one.
  Queue("SET SOURCE = HOST1\r\nDO KELO:three");
  while (console.Poll() > 0) {
  }
  std::vector<std::string> got;
  // Reads and removes entries from the top until the queue is empty, keeping their order.
  for (std::string text; !(text = cfp::ReadTopEntry(kelo)).empty(); cfp::DeleteTopEntry(kelo)) got.push_back(text);
  EXPECT_EQ(got, (std::vector<std::string>{"SET SOURCE = HOST1\r\none\r\n", "SET SOURCE = HOST1\r\ntwo\r\n",
                                           "SET SOURCE = HOST1\r\nthree\r\n"}));
  EXPECT_TRUE(ClusterShare::Pending(share.InboxDir("HOST1"), "").empty());
  console.Stop();
}

TEST(TransferRequests, MessageFilesParse) {
  // Four headers give three requests, because the third header has no lines. Keys ignore case,
  // values are trimmed ("  hostb " becomes "hostb"), and the quotes around FromFileLoc are
  // removed.
  const std::string file =
      "--- Entry by CFP Default on 08-16-2004 13:45:07.25\r\n"
      "ToName 10.0.0.7\r\nFromFileLoc \"KELO interface\"\r\nfteAction Copy\r\n"
      "FromPath C:\\a\\x.txt\r\nToPath C:\\in\\x.txt\r\n\r\n\r\n"
      "--- Entry by CFP Default on 08-16-2004 13:45:07.5\r\n"
      "FROMFILELOC \"KELO interface\"\r\nfteaction copy\r\nFromName  hostb \r\nFromPath C:\\b\r\nToPath D:\\c\r\n\r\n"
      "--- Entry by CFP Default on 08-16-2004 13:45:08\r\n"
      "--- Entry by CFP Default on 08-16-2004 13:45:09\r\n"
      "ToName \r\nfteAction Delete\r\nToPath C:\\gone\r\n";
  const auto r = companions::TransferRequest::ParseMessageFile(file);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].action, companions::TransferRequest::Action::Copy);
  EXPECT_TRUE(r[0].hasToName);
  EXPECT_EQ(r[0].toName, "10.0.0.7");
  EXPECT_FALSE(r[0].hasFromName);
  EXPECT_EQ(r[0].fromPath, "C:\\a\\x.txt");
  EXPECT_EQ(r[0].toPath, "C:\\in\\x.txt");
  EXPECT_EQ(r[0].fromFileLoc, "KELO interface");
  EXPECT_TRUE(r[1].hasFromName);
  EXPECT_EQ(r[1].fromName, "hostb");
  EXPECT_FALSE(r[1].hasToName);
  EXPECT_EQ(r[2].action, companions::TransferRequest::Action::Delete);
  EXPECT_TRUE(r[2].hasToName);
  // An empty ToName still counts as present.
  EXPECT_EQ(r[2].toName, "");
}

TEST_F(Computer, TransferServiceOnOneComputer) {
  companions::TransferService oska(log);
  oska.Start();
  EXPECT_TRUE(status::IsAppRunning("OSKA"));
  p.Write("C:\\data\\x.txt", "payload");
  p.Write("C:\\in\\old.txt", "old");
  p.Write("C:\\in\\x.txt", "older copy");
  const std::string comm = FileLoc("OSKA_COMM");
  // Written as the messaging layer writes requests, into numbered files.
  msg::SendText("KELO", "HOST1", "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\x.txt\r\n");
  msg::SendText("KELO", "[don't]", "fteAction Copy\r\nFromName 0.0.0.0\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\y.txt\r\n");
  // Deletes old.txt; the lowercase host name still matches.
  msg::SendText("KELO", "host1", "fteAction Delete\r\nToPath C:\\in\\old.txt\r\n");
  // The source file does not exist, so the service logs "source file missing" and writes nothing.
  msg::SendText("KELO", "HOST1", "fteAction Copy\r\nFromPath C:\\data\\missing.txt\r\nToPath C:\\in\\m.txt\r\n");
  // The service does not create a missing target folder; it logs "target folder missing".
  msg::SendText("KELO", "HOST1", "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\nofolder\\x.txt\r\n");
  // ELSEWHERE is not a member, so the service logs "not in the cluster".
  msg::SendText("KELO", "ELSEWHERE", "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\e.txt\r\n");
  // A text with no fteAction is logged as not a file-transfer request.
  msg::SendText("KELO", "HOST1", "hello, no request");
  ASSERT_TRUE(host::Exists(comm + "\\7"));
  // Every file counts as handled, rejected ones included.
  EXPECT_EQ(oska.PollMessages(), 7);

  EXPECT_EQ(p.Read("C:\\in\\x.txt"), "payload");
  EXPECT_EQ(p.Read("C:\\in\\y.txt"), "payload");
  EXPECT_FALSE(p.Has("C:\\in\\old.txt"));
  EXPECT_FALSE(p.Has("C:\\in\\m.txt"));
  EXPECT_FALSE(p.Has("C:\\in\\e.txt"));
  EXPECT_FALSE(p.Has("C:\\nofolder"));
  // Every message file is gone, hidden leftovers included.
  EXPECT_TRUE(host::List(comm)->empty());
  auto in = host::List("C:\\in");
  // Only x.txt (overwritten) and y.txt are left; old.txt has been deleted.
  EXPECT_EQ(in->size(), 2u);  // x.txt and y.txt, no temporaries

  const std::string logText = host::ReadWhole(host::ProgramDir() + "\\TEST.log").value_or("");
  for (const char* reason : {"source file missing", "target folder missing", "not in the cluster",
                             "not a file-transfer request"})
    EXPECT_NE(logText.find(reason), std::string::npos) << reason << "\n" << logText;
  oska.Stop();
  EXPECT_FALSE(status::IsAppRunning("OSKA"));
}

TEST_F(Computer, MenderKeepsTheFirstEntryOfEachKey) {
  const std::string statusPath = FileLoc("STATUS");
  // The file has blank and whitespace-only lines, a line without '=', an empty key, and a key that
  // appears first empty and then with a value. The first value of each key is the one kept.
  std::string big = "Local ID=HOST1\r\n\r\nKELO running=Yes\r\n   \r\ngarbage line\r\n=orphan\r\nEmpty=\r\nEmpty=later\r\n";
  // 2000 later duplicates, one of them differing only in case, must all lose to the first values.
  for (int i = 0; i < 2000; ++i) big += "kelo running=No\r\nLocal ID=other\r\n";
  big += "Last=1\r\n";
  ASSERT_TRUE(host::WriteWhole(statusPath, big));
  // The call is wrapped in the same running and not-running marks that the mender program sets, so
  // "Mender running" ends up as No.
  companions::StatusMender::MarkRunning(statusPath, true);
  const auto r = companions::StatusMender::Mend(statusPath);
  companions::StatusMender::MarkRunning(statusPath, false);
  ASSERT_TRUE(r.done) << r.problem;
  // Clears the databank cache so the queries read the mended file.
  db::ResetForTests();
  EXPECT_EQ(db::Query(statusPath, "KELO running"), "Yes");
  EXPECT_EQ(db::Query(statusPath, "Local ID"), "HOST1");
  EXPECT_EQ(db::Query(statusPath, "Last"), "1");
  EXPECT_EQ(db::Query(statusPath, "Empty"), "");
  EXPECT_EQ(db::Query(statusPath, "Mender running"), "No");
  const std::string after = host::ReadWhole(statusPath).value();
  EXPECT_LT(after.size(), 300u);
  EXPECT_EQ(after.find("garbage"), std::string::npos);
  // No blank lines remain in the mended file.
  EXPECT_EQ(after.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(after.find("orphan"), std::string::npos);
  const auto temp = host::List(db::TemporaryDirectory()).value();
  // No "DSP." swap file may be left behind in the temp folder.
  for (const auto& e : temp)
    EXPECT_NE(e.name.rfind("DSP.", 0), 0u) << "swap file left: " << e.name;
}

TEST_F(Computer, TransferServiceResumesFilesAStoppedServiceHadTaken) {
  p.Write("C:\\data\\x.txt", "payload");
  // An empty file makes sure the C:\in folder exists.
  p.Write("C:\\in\\keep", "");
  const std::string comm = FileLoc("OSKA_COMM");
  const std::string request = "--- Entry by CFP Default on 08-16-2004 13:45:07\r\n"
                              "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\x.txt\r\n";
  // Taken by a service that is gone (no such process), and by one that still runs (this one).
  ASSERT_TRUE(host::WriteWhole(comm + "\\.4.oska.2147483646", request));
  // The parent of the test process is alive, so its file must be left alone.
  ASSERT_TRUE(host::WriteWhole(comm + "\\.5.oska." + std::to_string(::getppid()), request));
  companions::TransferService oska(log);
  oska.Start();
  // Start resumes the abandoned request before it returns, so the copy can be checked right away.
  EXPECT_EQ(p.Read("C:\\in\\x.txt"), "payload");
  EXPECT_FALSE(host::Stat(comm + "\\.4.oska.2147483646"));
  EXPECT_TRUE(host::Stat(comm + "\\.5.oska." + std::to_string(::getppid())));
  oska.Stop();
}
