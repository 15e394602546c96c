// Two computers A and B on one machine; A (or anyone with the share) behaves as a hostile member
// of the cluster. One row per way in. After each row B's programs still run, nothing outside
// the drives changed, and a normal text from A still reaches a program of B.
#include "setup/ComputerSetup.h"
#include "support/Processes.h"
#include "support/SharedFolder.h"
#include "support/SignedItems.h"
#include "support/TempPrefix.h"
#include "support/TwoComputers.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qor;
using test::RunOn;
using test::WaitUntil;

namespace {

const char* kHeader = "--- Entry by CFP Default on 12-12-2026 21:00:00.5\r\n";

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Drop(const std::string& hostPath, const std::string& bytes) {
  const std::string tmp = fs::path(hostPath).parent_path() / ".drop.tmp";
  std::ofstream(tmp, std::ios::binary) << bytes;
  fs::rename(tmp, hostPath);
}

// Appends an entry as the family's writers do: under the lock on the queue file, taken again
// on the file now at the path when the console's rewrite replaced it meanwhile. An append
// without it can land in a queue the console is replacing, and be lost.
void AppendEntry(const std::string& hostPath, const std::string& body) {
  const std::string entry = kHeader + body + "\r\n";
  for (;;) {
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << hostPath;
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    struct stat held{}, now{};
    if (::fstat(fd, &held) == 0 && ::stat(hostPath.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      EXPECT_EQ(::write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
      ::close(fd);
      return;
    }
    ::close(fd);
  }
}

// Every file below dir with its content: what "nothing outside changed" compares.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out[e.path().string()] = e.is_regular_file() ? ReadHost(e.path().string()) : "(folder)";
  return out;
}

bool Alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

struct Row {
  const char* way;
  std::function<void()> plant;
  std::function<bool()> settled;  // waited for before the checks; null: the probe suffices
  std::function<void()> check;    // extra checks of the row; may be null
};

}  // namespace

TEST(Hostile, APeerCannotStopRedirectOrStallAnotherComputer) {
  ASSERT_FALSE(test::BinDir().empty());
  test::TwoComputers c("hostile");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  const test::TempPrefix &a = c.a, &b = c.b;
  const std::string &share = c.share, &logs = c.logs;
  const std::string outside = a.MakeHostDir("outside");
  std::ofstream(outside + "/secret.txt") << "secret";
  ASSERT_TRUE(c.Init());
  // PROBE is a program B knows; A reads KELO's answers from its queue.
  ASSERT_EQ(RunOn(b, {"qor", "db", "set", "C:\\FileLoc", "PROBE interface", "C:\\QOR\\PROBE\\PROBE.interface.POF"},
                  logs + "/probe"), 0);
  fs::create_directories(b.Host("C:\\QOR\\PROBE"));
  fs::create_directories(a.Host("C:\\QOR\\KELO"));
  ASSERT_EQ(RunOn(a, {"qor", "db", "set", "C:\\FileLoc", "KELO interface", "C:\\QOR\\KELO\\KELO.interface.POF"},
                  logs + "/kelo-a"), 0);

  ASSERT_TRUE(c.StartConsoles("5"));
  ASSERT_TRUE(c.StartTransfers("5"));
  ASSERT_TRUE(c.StartServer()) << c.ServerLog();
  const std::vector<pid_t> bPrograms = {c.qorcB, c.oskaB, c.server};
  const std::string inbox = share + "/Inbox/B/", spool = share + "/Spool/B/";
  const std::string qorcLogB = b.Host("C:\\QOR\\QORC\\QORC.log"), oskaLogB = b.Host("C:\\QOR\\OSKA\\OSKA.log");
  ASSERT_TRUE(WaitUntil([&] {
    return ReadHost(share + "/Nodes/A").find("EXISTS!") != std::string::npos &&
           ReadHost(share + "/Nodes/B").find("EXISTS!") != std::string::npos &&
           b.Read("C:\\FileLoc").find("KELO interface") != std::string::npos;
  }));
  const std::string inputA = a.Host(setup::ComputerSetup::kConsoleInput);
  auto send = [&](const std::string& body) { AppendEntry(inputA, body); };
  auto logged = [](const std::string& log, const std::string& what) {
    return [log, what] { return ReadHost(log).find(what) != std::string::npos; };
  };
  const std::string keloA = a.Host("C:\\QOR\\KELO\\KELO.interface.POF");
  const auto before = Snapshot(outside);
  // A signs what it writes by hand with its own key, as a hostile member would.
  const auto keyA = test::KeyOfComputer(a.Host(keys::ComputerKey::Path()));
  ASSERT_TRUE(keyA);

  // Names sort before any real item, so the planted ones stand in front of the probe.
  const std::vector<Row> rows = {
      {"a sender claimed in the console queue",
       [&] {
         send("SET SOURCE = B\r\nSENDTO [B] KELO:EXIT");
         send("SET SOURCE = 0.0.0.0\r\nSENDTO [B] KELO:EXIT");  // becomes A, whose EXIT B ignores
       },
       logged(logs + "/kelodesk-b", "EXIT from A ignored"),
       [&] { EXPECT_NE(ReadHost(a.Host("C:\\QOR\\QORC\\QORC.log")).find("claimed sender [B]"), std::string::npos); }},
      {"a sender forged in an inbox item",
       [&] {
         Drop(inbox + "00000000000000000000-1=KELO",
              test::SignedConsoleItem(*keyA, "A", "B", "QORC FROM A\r\nSET SOURCE = B\r\nKELO:EXIT"));
       },
       logged(qorcLogB, "is not the forwarding computer [A]"), nullptr},
      {"a text for a program B does not know", [&] { send("SENDTO [B] Foo123: hi"); },
       logged(qorcLogB, "program [Foo123] is unknown"),
       [&] { EXPECT_EQ(b.Read("C:\\FileLoc").find("Foo123"), std::string::npos); }},
      {"file names that would split the listing",
       [&] {
         for (const char* name : {"---x", "SENDTO [B] KELO:EXIT,", "normal.txt"}) b.Write(std::string("C:\\hostile\\") + name, "x");
         send("SENDTO [B] KELO: Access please");
         send("SENDTO [B] KELO: Directory, C:\\hostile");
       },
       [&] { return ReadHost(keloA).find("normal.txt)") != std::string::npos; },
       [&] {
         EXPECT_EQ(ReadHost(keloA).find("---x"), std::string::npos);
         EXPECT_NE(ReadHost(keloA).find("SENDTO [B] KELO:EXIT,)1]"), std::string::npos);  // a name, nothing more
       }},
      {"a value with a line end", [&] {
         EXPECT_NE(RunOn(b, {"qor", "db", "set", "C:\\FileLoc", "k", "v\r\nINJECTED=yes"}, logs + "/inject"), 0);
       },
       nullptr, [&] { EXPECT_EQ(b.Read("C:\\FileLoc").find("INJECTED"), std::string::npos); }},
      {"a FIFO in the inbox", [&] { ASSERT_EQ(::mkfifo((inbox + "00000000000000000001-fifo").c_str(), 0644), 0); },
       logged(qorcLogB, "is not a regular file"), nullptr},
      {"a link to a device in the inbox", [&] { fs::create_symlink("/dev/zero", inbox + "00000000000000000002-zero"); },
       logged(qorcLogB, "00000000000000000002-zero: it is a link"), nullptr},
      {"a FIFO as a spool job", [&] { ASSERT_EQ(::mkfifo((spool + "00000000000000000003-f.job").c_str(), 0644), 0); },
       logged(oskaLogB, "00000000000000000003-f.job: it is not a regular file"), nullptr},
      {"spool data that links to a file outside",
       [&] {
         fs::create_symlink(outside + "/secret.txt", spool + "00000000000000000004-d.dat");
         Drop(spool + "00000000000000000004-d.job",
              test::SignedSpoolJob(*keyA, "A", "B", "Action Deliver\r\nFrom A\r\nToPath C:\\QOR\\PROBE\\PROBE.interface.POF\r\n"));
       },
       logged(oskaLogB, "its data is a link"), nullptr},
      {"a folder link in the share",
       [&] {
         fs::create_directory_symlink(outside, share + "/evil");
         Drop(spool + "00000000000000000005-e.dat", "planted");
         Drop(spool + "00000000000000000005-e.job",
              test::SignedSpoolJob(*keyA, "A", "B", "Action Deliver\r\nFrom A\r\nToPath Q:\\evil\\planted.txt\r\n"));
       },
       logged(oskaLogB, "passes through a link in the cluster share: Q:\\evil\\planted.txt"), nullptr},
      {"a fetch of a planted link",
       [&] {
         fs::create_symlink(outside + "/secret.txt", share + "/peek.txt");
         fs::create_directories(a.Host("C:\\in"));
         Drop(spool + "00000000000000000006-g.job",
              test::SignedSpoolJob(*keyA, "A", "B", "Action Fetch\r\nFrom A\r\nFromPath Q:\\peek.txt\r\nToPath C:\\in\\stolen.txt\r\n"));
       },
       logged(oskaLogB, "passes through a link in the cluster share: Q:\\peek.txt"),
       [&] { EXPECT_FALSE(a.Has("C:\\in\\stolen.txt")); }},
      {"an oversized item",
       [&] { Drop(inbox + "00000000000000000007-big=PROBE", "QORC FROM A\r\nSET SOURCE = A\r\nPROBE:" + std::string(9 << 20, 'x')); },
       logged(qorcLogB, "00000000000000000007-big=PROBE: it is larger than"),
       [&] { EXPECT_LT(fs::file_size(qorcLogB), 1u << 20); }},
  };

  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.way);
    row.plant();
    if (row.settled) {
      ASSERT_TRUE(WaitUntil(row.settled)) << ReadHost(qorcLogB) << ReadHost(oskaLogB);
    }
    const std::string probe = "after row " + std::to_string(++n);
    send("SENDTO [B] PROBE:" + probe);
    ASSERT_TRUE(WaitUntil([&] { return b.Read("C:\\QOR\\PROBE\\PROBE.interface.POF").find(probe) != std::string::npos; }))
        << ReadHost(qorcLogB);
    for (pid_t p : bPrograms) EXPECT_TRUE(Alive(p)) << ReadHost(logs + "/kelodesk-b");
    EXPECT_EQ(Snapshot(outside), before);
    if (row.check) row.check();
  }

  // The inbox replaced by a link while its console runs: what the link leads to is neither read
  // nor moved, and once the folder is back, texts arrive again.
  const std::string elsewhere = a.MakeHostDir("elsewhere");
  const std::string planted = elsewhere + "/00000000000000000008-x=PROBE";
  std::ofstream(planted) << "QORC FROM A\r\nSET SOURCE = A\r\nPROBE:planted";
  fs::rename(share + "/Inbox/B", share + "/Inbox/.B.away");
  fs::create_directory_symlink(elsewhere, share + "/Inbox/B");
  ASSERT_TRUE(WaitUntil(logged(qorcLogB, "is a link, or lies behind one: nothing is taken from it"))) << ReadHost(qorcLogB);
  EXPECT_TRUE(fs::exists(planted));
  fs::remove(share + "/Inbox/B");
  fs::rename(share + "/Inbox/.B.away", share + "/Inbox/B");
  send("SENDTO [B] PROBE:back");
  ASSERT_TRUE(WaitUntil([&] { return b.Read("C:\\QOR\\PROBE\\PROBE.interface.POF").find("back") != std::string::npos; }));
  EXPECT_EQ(b.Read("C:\\QOR\\PROBE\\PROBE.interface.POF").find("planted"), std::string::npos);

  // The folder above the inbox replaced, which the console's watcher does not see: texts
  // written into the inbox's new place still arrive.
  fs::rename(share + "/Inbox", share + "/.Inbox.old");
  fs::create_directories(share + "/Inbox/B");
  send("SENDTO [B] PROBE:moved");
  ASSERT_TRUE(WaitUntil([&] { return b.Read("C:\\QOR\\PROBE\\PROBE.interface.POF").find("moved") != std::string::npos; }));
  fs::remove_all(share + "/Inbox");
  fs::rename(share + "/.Inbox.old", share + "/Inbox");

  // A node that is a folder just now: texts forwarded by that computer wait, and arrive once
  // it is a file again.
  fs::remove(share + "/Nodes/A");
  fs::create_directory(share + "/Nodes/A");
  send("SENDTO [B] PROBE:held");
  ASSERT_TRUE(WaitUntil(logged(qorcLogB, "Node of [A] is not a file")));
  EXPECT_EQ(b.Read("C:\\QOR\\PROBE\\PROBE.interface.POF").find("held"), std::string::npos);
  // Back in one step, as a computer's console replaces its node: never missing meanwhile.
  std::ofstream(share + "/Nodes/.A.new") << "INTERNAL FLAG = EXISTS!\r\nTDS = 00:00:00 12-12-2026\r\n";
  const long swapped = ::syscall(SYS_renameat2, AT_FDCWD, (share + "/Nodes/.A.new").c_str(), AT_FDCWD,
                                 (share + "/Nodes/A").c_str(), RENAME_EXCHANGE);
  if (swapped != 0 && errno == EINVAL) {
    // The share cannot swap a folder and a file in one step (a FUSE mount): what follows
    // needs that, so put the node back and end here.
    fs::remove(share + "/Nodes/A");
    fs::rename(share + "/Nodes/.A.new", share + "/Nodes/A");
    return;
  }
  ASSERT_EQ(swapped, 0);
  fs::remove(share + "/Nodes/.A.new");
  ASSERT_TRUE(WaitUntil([&] { return b.Read("C:\\QOR\\PROBE\\PROBE.interface.POF").find("held") != std::string::npos; }));
}

TEST(Hostile, OneInstancePerProgramPerComputerAndOneComputerPerId) {
  test::TempPrefix a("single-a"), b("single-b");
  const test::SharedFolder shared(a);
  if (!shared.skipReason().empty()) GTEST_SKIP() << shared.skipReason();
  const std::string share = shared.path();
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(RunOn(a, {"qor", "init", "--id", "A", "--cluster", share}, logs + "/init-a"), 0);
  test::Daemons d;
  const pid_t qorc = d.Start(a, {"qorc", "--poll-ms", "5"}, logs + "/qorc");
  const pid_t oska = d.Start(a, {"oska", "--poll-ms", "5"}, logs + "/oska");
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(share + "/Nodes/A").find("EXISTS!") != std::string::npos; }));
  ASSERT_TRUE(WaitUntil([&] { return a.Read("C:\\QOR\\OSKA\\OSKA.log").find("started") != std::string::npos; }));
  struct Case { std::vector<std::string> args; int rc; const char* says; };
  const Case cases[] = {
      {{"qorc", "--poll-ms", "5"}, 1, "qorc: a console is already running on this computer\n"},
      {{"qorc", "--once"}, 0, "qorc: a console is already running on this computer; it handles what is pending\n"},
      {{"oska", "--poll-ms", "5"}, 1, "oska: a transfer service is already running on this computer\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunOn(a, c.args, logs + "/second"), c.rc) << c.args[0];
    EXPECT_EQ(ReadHost(logs + "/second"), c.says);
  }
  // The first instances were left alone: the computer is still online, both still registered.
  EXPECT_NE(ReadHost(share + "/Nodes/A").find("EXISTS!"), std::string::npos);
  EXPECT_TRUE(Alive(qorc) && Alive(oska));
  EXPECT_NE(a.Read("C:\\QOR\\Temp\\STATUS").find("QORC running=Yes"), std::string::npos);

  // B cannot take A's ID; under its own it joins.
  EXPECT_EQ(RunOn(b, {"qor", "init", "--id", "a", "--cluster", share}, logs + "/init-b"), 1);
  EXPECT_NE(ReadHost(logs + "/init-b").find("ID [a] is already held by another computer of the cluster"), std::string::npos);
  EXPECT_EQ(RunOn(b, {"qor", "init", "--id", "B", "--cluster", share}, logs + "/init-b"), 0);
}

namespace {

// Where text holds a control character, CR LF line ends and LF aside (a C1 one written as
// UTF-8 included); npos when nowhere.
std::size_t ControlAt(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) continue;
    if (c < 0x20 || c == 0x7F) return i;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return i;
  }
  return std::string::npos;
}

// A record as a hostile member writes it straight into the share.
std::string ForgedRecord(const std::string& id, const std::string& evil) {
  return "Id " + id + "\r\nAsker A\r\nAction Copy\r\nFromComputer A\r\nFromPath C:\\src\\" + evil +
         "\r\nToComputer B\r\nToPath C:\\in\\" + evil + "\r\nState failed\r\nBytesDone 0\r\nBytesTotal 5\r\nReason " +
         evil + "\r\nStarted 1765000000000\r\nUpdated 1765000000000\r\nEnded 1765000000000\r\n";
}

}  // namespace

// A peer's words in a record or a spool job (a reason, a path) reach the user's terminal and the
// logs with their control characters shown as escapes: they retitle, clear or colour nothing.
TEST(Hostile, APeersTextReachesTerminalsAndLogsWithItsControlCharactersEscaped) {
  test::TwoComputers c("peertext");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  ASSERT_TRUE(c.Init());
  const std::string& logs = c.logs;
  // Retitle the terminal, ring, clear it, colour what follows; a NUL; a C1 command introducer.
  const std::string evil = std::string("\x1b]0;owned\x07\x1b[2J\x1b[31mred") + '\0' + "nul\xc2\x9b" + "1m";
  const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred\\x00nul\\u009b1m";
  fs::create_directories(c.share + "/Jobs");
  Drop(c.share + "/Jobs/A-evil.rec", ForgedRecord("A-evil", evil));

  // qor jobs on the computer the forged job names.
  ASSERT_EQ(RunOn(c.b, {"qor", "jobs"}, logs + "/jobs"), 0);
  std::string out = ReadHost(logs + "/jobs");
  EXPECT_EQ(ControlAt(out), std::string::npos) << out;
  EXPECT_NE(out.find("A:C:\\src\\" + shown), std::string::npos) << out;
  EXPECT_NE(out.find("  " + shown), std::string::npos) << out;

  // --wait, following a job whose record a peer ended with its own reason. No service takes
  // the request: its job id is read from the request waiting on A.
  c.a.Write("C:\\src\\f.txt", "hello");
  const pid_t waiting = test::SpawnOn(c.a, {"qor", "transfer", "upload", "KELO", "B", "C:\\src\\f.txt", "C:\\in\\f.txt", "1",
                                            "--wait", "--timeout", "60"},
                                      logs + "/wait");
  ASSERT_GT(waiting, 0);
  std::string jobId;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& e : fs::directory_iterator(c.a.Host(setup::ComputerSetup::kMessagingDir))) {
      const std::string text = ReadHost(e.path().string());
      if (const auto at = text.find("JobId "); at != std::string::npos)
        jobId = text.substr(at + 6, text.find("\r\n", at) - at - 6);
    }
    return !jobId.empty();
  }));
  Drop(c.share + "/Jobs/" + jobId + ".rec", ForgedRecord(jobId, evil));
  EXPECT_EQ(test::WaitExit(waiting), 1);
  out = ReadHost(logs + "/wait");
  EXPECT_EQ(ControlAt(out), std::string::npos) << out;
  EXPECT_NE(out.find(": failed: " + shown + "\n"), std::string::npos) << out;

  // The transfer service's log, for a report of a job's end that a peer wrote.
  ASSERT_TRUE(c.StartTransfers("5"));
  const std::string oskaLogB = c.b.Host("C:\\QOR\\OSKA\\OSKA.log");
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find("started") != std::string::npos; }));
  const auto keyA = test::KeyOfComputer(c.a.Host(keys::ComputerKey::Path()));
  ASSERT_TRUE(keyA);
  Drop(c.share + "/Spool/B/00000000000000000001-r.job",
       test::SignedSpoolJob(*keyA, "A", "B", "Action Report\r\nFrom A\r\nToPath C:\\in\\" + evil + "\r\nResult FAILED " + evil + "\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find("REPORT from [A]") != std::string::npos; }));
  const std::string log = ReadHost(oskaLogB);
  EXPECT_EQ(ControlAt(log), std::string::npos) << log;
  EXPECT_NE(log.find("REPORT from [A]: FAILED " + shown + "\r\n"), std::string::npos) << log;
}

// A peer names a target of this computer that a link leads outside its drives (a forged record
// beside an empty partial copy in the spool, or a spool job with its data): nothing is answered
// about that target, neither whether a file is there nor whether its folder is; the job fails.
TEST(Hostile, NothingIsAnsweredAboutATargetBeyondALink) {
  test::TwoComputers c("oracle");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  ASSERT_TRUE(c.Init());
  const std::string outside = c.b.MakeHostDir("outside");
  std::ofstream(outside + "/secret.txt") << "secret";
  fs::create_directories(c.b.Host("C:\\in"));
  fs::create_directory_symlink(outside, c.b.Host("C:\\in") + "/away");
  // B's service only: A's would end at its start the jobs that the forged records say it is
  // sending.
  ASSERT_GT(c.d.Start(c.b, {"oska", "--poll-ms", "5"}, c.logs + "/oska-b"), 0);
  const std::string oskaLogB = c.b.Host("C:\\QOR\\OSKA\\OSKA.log");
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find("started") != std::string::npos; }));
  const std::string spool = c.share + "/Spool/B/", jobs = c.share + "/Jobs/";
  fs::create_directories(jobs);
  const auto keyA = test::KeyOfComputer(c.a.Host(keys::ComputerKey::Path()));
  ASSERT_TRUE(keyA);
  const auto forged = [&](const std::string& id, const std::string& toPath) {
    Drop(jobs + id + ".rec", "Id " + id + "\r\nAsker A\r\nAction Copy\r\nFromComputer A\r\nFromPath C:\\src\\f.txt\r\n"
                             "ToComputer B\r\nToPath " + toPath + "\r\nIfExists Skip\r\nState copying\r\nBytesDone 0\r\n"
                             "BytesTotal 5\r\nStarted 1765000000000\r\nUpdated 1765000000000\r\nEnded 0\r\n");
    std::ofstream(spool + "." + id + ".part");
  };
  struct Case {
    const char* way;
    std::string id;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"is a file there", "A-probe1", [&] { forged("A-probe1", "C:\\in\\away\\secret.txt"); }},
      {"is a folder there", "A-probe2", [&] { forged("A-probe2", "C:\\in\\away\\nothing\\x.txt"); }},
      {"a spool job with its data", "A-probe3",
       [&] {
         Drop(spool + "00000000000000000003-p.dat", "hello");
         Drop(spool + "00000000000000000003-p.job",
              test::SignedSpoolJob(*keyA, "A", "B",
                                   "Action Deliver\r\nFrom A\r\nToPath C:\\in\\away\\secret.txt\r\nIfExists Skip\r\nJobId A-probe3\r\n"));
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.way);
    k.plant();
    std::string rec;
    ASSERT_TRUE(WaitUntil([&] {
      rec = ReadHost(jobs + k.id + ".rec");
      return rec.find("State failed") != std::string::npos || rec.find("State skipped") != std::string::npos;
    })) << rec << ReadHost(oskaLogB);
    EXPECT_NE(rec.find("State failed\r\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("Reason lies outside this computer's drives, or reaches them through a link: C:\\in\\away\\"),
              std::string::npos)
        << rec;
    EXPECT_EQ(ReadHost(outside + "/secret.txt"), "secret");
  }
}

// Named pipes where a peer (or any program) can put them: the transfer service never waits on
// one. Planted before it starts: it still starts, and ends the orphaned job; planted while it
// runs: it carries on with the next job.
TEST(Hostile, NamedPipesNeverStallTheTransferService) {
  test::TwoComputers c("fifos");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  ASSERT_TRUE(c.Init());
  const std::string spool = c.share + "/Spool/B/", jobs = c.share + "/Jobs/";
  const std::string oskaLogB = c.b.Host("C:\\QOR\\OSKA\\OSKA.log");
  fs::create_directories(jobs);
  fs::create_directories(spool);
  // Before the service starts: a FIFO as the checkpoint beside the partial copy of a job that
  // B was checking when it stopped, and one as a message file.
  fs::create_directories(c.b.Host("C:\\in"));
  Drop(jobs + "A-orphan.rec",
       "Id A-orphan\r\nAsker A\r\nAction Copy\r\nFromComputer A\r\nFromPath C:\\src\\f.txt\r\nToComputer B\r\n"
       "ToPath C:\\in\\f.txt\r\nState verifying\r\nBytesDone 5\r\nBytesTotal 5\r\nStarted 1765000000000\r\n"
       "Updated 1765000000000\r\nEnded 0\r\n");
  std::ofstream(c.b.Host("C:\\in") + "/.A-orphan.part") << "hel";
  ASSERT_EQ(::mkfifo((c.b.Host("C:\\in") + "/.A-orphan.ckpt").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((c.b.Host(setup::ComputerSetup::kMessagingDir) + "/7").c_str(), 0644), 0);
  ASSERT_GT(c.d.Start(c.b, {"oska", "--poll-ms", "5"}, c.logs + "/oska-b"), 0);
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find("started") != std::string::npos; })) << ReadHost(oskaLogB);
  EXPECT_NE(ReadHost(jobs + "A-orphan.rec").find("State failed\r\n"), std::string::npos) << ReadHost(jobs + "A-orphan.rec");
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find("it is not a regular file") != std::string::npos; }))
      << ReadHost(oskaLogB);

  // While it runs: a job aimed at a FIFO in the share, its data gone (as after a delivery a
  // restart interrupted), which the service looks for at its target.
  fs::create_directories(c.share + "/drop");
  ASSERT_EQ(::mkfifo((c.share + "/drop/f").c_str(), 0644), 0);
  const auto keyA = test::KeyOfComputer(c.a.Host(keys::ComputerKey::Path()));
  ASSERT_TRUE(keyA);
  Drop(spool + "00000000000000000001-f.job",
       test::SignedSpoolJob(*keyA, "A", "B", "Action Deliver\r\nFrom A\r\nToPath Q:\\drop\\f\r\nJobId A-fifo\r\nSize 0\r\nChecksum 2d06800538d394c2\r\n"
       "BlockSize 4096\r\n"));
  Drop(spool + "00000000000000000002-r.job",
       test::SignedSpoolJob(*keyA, "A", "B", "Action Report\r\nFrom A\r\nToPath C:\\in\\x\r\nResult DONE after the FIFO\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find("DONE after the FIFO") != std::string::npos; }))
      << ReadHost(oskaLogB);
  EXPECT_NE(ReadHost(jobs + "A-fifo.rec").find("State failed\r\n"), std::string::npos) << ReadHost(jobs + "A-fifo.rec");
}

// Junk records that sort before every real one, more than a listing keeps: this computer's
// jobs still show in qor jobs on both computers they involve, and the transfer service still
// ends the job it was checking when it stopped.
TEST(Hostile, JunkRecordsHideNoRealJob) {
  test::TwoComputers c("junk");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  ASSERT_TRUE(c.Init());
  const std::string jobs = c.share + "/Jobs/";
  fs::create_directories(jobs);
  for (int i = 0; i <= 20000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "0-junk-%05d.rec", i);
    std::ofstream(jobs + name);
  }
  const auto record = [](const std::string& id, const char* state) {
    return "Id " + id + "\r\nAsker A\r\nAction Copy\r\nFromComputer A\r\nFromPath C:\\src\\f.txt\r\nToComputer B\r\n"
           "ToPath C:\\in\\" + id + ".txt\r\nState " + state + "\r\nBytesDone 5\r\nBytesTotal 5\r\nStarted 1765000000000\r\n"
           "Updated 1765000000000\r\nEnded 0\r\n";
  };
  Drop(jobs + "A-real.rec", record("A-real", "queued"));
  for (const auto* who : {&c.a, &c.b}) {
    ASSERT_EQ(RunOn(*who, {"qor", "jobs"}, c.logs + "/jobs"), 0);
    EXPECT_NE(ReadHost(c.logs + "/jobs").find("A-real  queued"), std::string::npos) << ReadHost(c.logs + "/jobs");
  }
  // B was checking this one when it stopped, and nothing carries it on: B's service ends it.
  Drop(jobs + "A-orphan.rec", record("A-orphan", "verifying"));
  ASSERT_TRUE(c.StartTransfers("5"));
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(jobs + "A-orphan.rec").find("State failed\r\n") != std::string::npos; }))
      << ReadHost(c.b.Host("C:\\QOR\\OSKA\\OSKA.log"));
}

// A member writes straight into the share as another computer: an item is believed only when
// the computer it names signed it, for the computer that reads it, with the key pinned for it.
// Anything else is set aside, with a log line, and never acted on.
TEST(Hostile, NoMemberCanActAsAnotherComputer) {
  test::TwoComputers c("impostor");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  const test::TempPrefix &a = c.a, &b = c.b;
  const std::string &share = c.share, &logs = c.logs;
  ASSERT_TRUE(c.Init());
  ASSERT_EQ(RunOn(b, {"qor", "db", "set", "C:\\FileLoc", "PROBE interface", "C:\\QOR\\PROBE\\PROBE.interface.POF"},
                  logs + "/probe"), 0);
  fs::create_directories(b.Host("C:\\QOR\\PROBE"));
  // C is a computer of the cluster that runs nothing here; A plays it.
  const keys::ComputerKey keyC = test::NewKey(), keyA2 = test::NewKey();
  const auto node = [](const std::string& key) {
    return "INTERNAL FLAG = EXISTS!\r\nTDS = 00:00:00 12-12-2026\r\nPublic Key = " + key + "\r\n";
  };
  Drop(share + "/Nodes/C", node(keyC.PublicKey()));
  const auto keyA = test::KeyOfComputer(a.Host(keys::ComputerKey::Path()));
  ASSERT_TRUE(keyA);
  ASSERT_TRUE(c.StartConsoles("5"));
  const std::string inbox = share + "/Inbox/B/", probeB = b.Host("C:\\QOR\\PROBE\\PROBE.interface.POF");
  const std::string qorcLogB = b.Host("C:\\QOR\\QORC\\QORC.log");
  const std::string inputA = a.Host(setup::ComputerSetup::kConsoleInput);
  auto probe = [&](const std::string& text) {
    AppendEntry(inputA, "SENDTO [B] PROBE:" + text);
    return WaitUntil([&] { return ReadHost(probeB).find(text) != std::string::npos; });
  };
  // B pins A's key when A's first text comes.
  ASSERT_TRUE(probe("first")) << ReadHost(qorcLogB);
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(qorcLogB).find("Pinned the key of [A] on first sight: ") != std::string::npos; }));
  const std::string nodeA = ReadHost(share + "/Nodes/A");

  const auto item = [](const char* from, const char* text) {
    return std::string("QORC FROM ") + from + "\r\nSET SOURCE = " + from + "\r\nPROBE:" + text;
  };
  struct Row {
    const char* way;
    const char* name;  // of the item in B's inbox
    std::function<std::string()> bytes;
    std::string says;  // in B's console log
  };
  const Row rows[] = {
      {"unsigned", "00000000000000000000-1=PROBE", [&] { return item("A", "unsigned"); },
       "from [A]: it is not signed"},
      {"a forged sender", "00000000000000000000-2=PROBE",
       [&] { return test::SignedConsoleItem(*keyA, "A", "B", item("C", "forged")); },
       "from [C]: it is signed by [A], not by [C]"},
      {"signed by another", "00000000000000000000-3=PROBE",
       [&] { return test::SignedConsoleItem(keyC, "A", "B", item("A", "another")); },
       "from [A]: its signature is not that of [A]'s key " + keys::Fingerprint(keyA->PublicKey())},
      {"replayed to another computer", "00000000000000000000-4=PROBE",
       [&] { return test::SignedConsoleItem(*keyA, "A", "C", item("A", "replayed")); },
       "from [A]: it is signed for [C], not for this computer"},
      {"a key changed after pinning", "00000000000000000000-5=PROBE",
       [&] {
         Drop(share + "/Nodes/A", node(keyA2.PublicKey()));
         return test::SignedConsoleItem(keyA2, "A", "B", item("A", "changed"));
       },
       "from [A]: the node of [A] shows key " + keys::Fingerprint(keyA2.PublicKey()) + ", not the pinned " +
           keys::Fingerprint(keyA->PublicKey())},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.way);
    const std::string bytes = row.bytes();
    Drop(inbox + row.name, bytes);
    ASSERT_TRUE(WaitUntil([&] { return ReadHost(qorcLogB).find(row.says) != std::string::npos; })) << ReadHost(qorcLogB);
    EXPECT_NE(ReadHost(qorcLogB).find("Set aside inbox item Q:\\Inbox\\B\\" + std::string(row.name) + " from ["),
              std::string::npos) << ReadHost(qorcLogB);
    // Kept for a look, never acted on.
    EXPECT_EQ(ReadHost(inbox + ".set-aside." + row.name), bytes);
    Drop(share + "/Nodes/A", nodeA);
    ASSERT_TRUE(probe("after row " + std::to_string(++n))) << ReadHost(qorcLogB);
  }
  const std::string delivered = ReadHost(probeB);
  for (const char* text : {"\r\nunsigned", "\r\nforged", "\r\nanother", "\r\nreplayed", "\r\nchanged"})
    EXPECT_EQ(delivered.find(text), std::string::npos) << delivered;

  // Spool jobs: a fetch makes B send one of its files to the computer the job names, a delivery
  // makes B write a file. B's service only: A's has nothing to do here.
  b.Write("C:\\secret\\f.txt", "B's secret");
  fs::create_directories(b.Host("C:\\in"));
  ASSERT_GT(c.d.Start(b, {"oska", "--poll-ms", "5"}, logs + "/oska-b"), 0);
  const std::string oskaLogB = b.Host("C:\\QOR\\OSKA\\OSKA.log"), spool = share + "/Spool/B/";
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find("started") != std::string::npos; }));
  const auto fetch = [](const char* from) {
    return std::string("Action Fetch\r\nFrom ") + from + "\r\nFromPath C:\\secret\\f.txt\r\nToPath C:\\in\\f.txt\r\n";
  };
  const std::string deliver = "Action Deliver\r\nFrom A\r\nToPath C:\\in\\planted.txt\r\n";
  const Row jobs[] = {
      {"an unsigned fetch for C", "00000000000000000001-j.job", [&] { return fetch("C"); },
       "from [C] (Fetch C:\\in\\f.txt): it is not signed"},
      {"a fetch for C signed by A", "00000000000000000002-j.job", [&] { return test::SignedSpoolJob(*keyA, "A", "B", fetch("C")); },
       "from [C] (Fetch C:\\in\\f.txt): it is signed by [A], not by [C]"},
      {"A's fetch replayed from C's spool", "00000000000000000003-j.job",
       [&] { return test::SignedSpoolJob(*keyA, "A", "C", fetch("A")); },
       "from [A] (Fetch C:\\in\\f.txt): it is signed for [C], not for this computer"},
      {"A's name with C's key", "00000000000000000004-j.job", [&] { return test::SignedSpoolJob(keyC, "A", "B", fetch("A")); },
       "from [A] (Fetch C:\\in\\f.txt): its signature is not that of [A]'s key"},
      {"an unsigned delivery", "00000000000000000005-j.job",
       [&] {
         Drop(spool + "00000000000000000005-j.dat", "planted");
         return deliver;
       },
       "from [A] (Deliver C:\\in\\planted.txt): it is not signed"},
  };
  for (const auto& row : jobs) {
    SCOPED_TRACE(row.way);
    const std::string bytes = row.bytes();
    Drop(spool + row.name, bytes);
    ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogB).find(row.says) != std::string::npos; })) << ReadHost(oskaLogB);
    EXPECT_NE(ReadHost(oskaLogB).find("Set aside spool job Q:\\Spool\\B\\" + std::string(row.name) + " from ["),
              std::string::npos) << ReadHost(oskaLogB);
    EXPECT_EQ(ReadHost(spool + ".set-aside." + row.name), bytes);
  }
  EXPECT_EQ(ReadHost(spool + ".set-aside.00000000000000000005-j.dat"), "planted");
  EXPECT_FALSE(b.Has("C:\\in\\planted.txt"));
  // Nothing of B's went anywhere: not into C's spool, not to A.
  if (fs::exists(share + "/Spool/C")) EXPECT_TRUE(fs::is_empty(share + "/Spool/C"));
  EXPECT_FALSE(a.Has("C:\\in\\f.txt"));
  EXPECT_EQ(ReadHost(oskaLogB).find("SENT"), std::string::npos) << ReadHost(oskaLogB);
}
