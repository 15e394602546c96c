// Two computers A and B on one machine share a cluster folder; each runs the built qorc and
// oska. Texts and files really travel between them through the share.
#include "companions/ComputerSetup.h"
#include "support/TempPrefix.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX supplies the current environment through this array; EnvFor copies it, entry by entry,
// into each child's environment.
extern char** environ;
namespace fs = std::filesystem;
using namespace qor;

namespace {

// The separator line that starts every entry the helpers below write, both in the console queue
// and in request files, just as a program on the computer would write it.
const char* kHeader = "--- Entry by CFP Default on 12-12-2026 21:00:00.5\r\n";

// A file that cannot be opened gives an empty string, so the WaitUntil checks below simply stay
// false until the file appears.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Everything a computer's programs see of the environment: its own prefix, nothing else.
std::vector<std::string> EnvFor(const test::TempPrefix& computer) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // The name is the text before the first '='; an entry with no '=' is compared as a whole.
    const std::string name = v.substr(0, v.find('='));
    // These variables could point a child at another computer's prefix or temp folder, so they are
    // dropped and only this computer's QOR_PREFIX is added back; this is what keeps A and B apart
    // on one machine.
    if (name == "QOR_PREFIX" || name == "QOR" || name == "TEMP" || name == "TMP" || name == "QOR_PROGRAM_DIR")
      continue;
    env.push_back(v);
  }
  env.push_back("QOR_PREFIX=" + computer.prefix());
  return env;
}

// Starts BinDir()/args[0] with the remaining args, standard output going to `out` (truncated) and
// standard error inherited. Returns the pid, or -1 if the spawn failed.
pid_t Spawn(const test::TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> env = EnvFor(computer);
  std::vector<char*> argv, envp;
  const std::string exe = test::BinDir() + "/" + args[0];
  // posix_spawn takes non-const char pointers; the strings behind them live until this function
  // returns, which is after the spawn.
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptor 1 is opened in the child before the program runs, so whatever it prints (for
  // example "User:!!" from qorc on A) lands in a log file that the test reads.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn reports failure through its return value, not through errno.
  return rc == 0 ? pid : -1;
}

// Returns the exit code, 128 plus the signal number for a killed child (143 for an unhandled
// SIGTERM), or -1 if waitpid fails.
int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs one tool to completion; -1 means it could not be started.
int RunTool(const test::TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = Spawn(computer, args, out);
  return pid > 0 ? WaitExit(pid) : -1;
}

// Polls every 5 ms and returns at the first success. The condition is checked once more after the
// deadline, so a change during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Writes a file under a hidden name and renames it into place, as every sender should.
void Drop(const std::string& hostPath, const std::string& bytes) {
  // The temporary file sits in the target's own folder, so the rename stays inside one directory.
  // Its leading dot marks it hidden, so readers see either the whole file or nothing. Every drop
  // uses the same name, so drops must not overlap.
  const std::string tmp = fs::path(hostPath).parent_path() / ".drop.tmp";
  fs::create_directories(fs::path(hostPath).parent_path());
  // The unnamed stream is flushed and closed at the end of this statement, before the rename.
  std::ofstream(tmp, std::ios::binary) << bytes;
  fs::rename(tmp, hostPath);
}

void AppendEntry(const std::string& hostPath, const std::string& body) {
  const std::string entry = kHeader + body + "\r\n";
  // O_APPEND puts the single write of the whole entry at the current end of the queue file.
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  // A failed ASSERT here returns only from this helper; the test goes on.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
  ::close(fd);
}

// Owns the background pids. On scope exit, including after a failed ASSERT, each pid still above
// zero gets SIGTERM and is reaped, so no daemon outlives the test.
struct Daemons {
  std::vector<pid_t> pids;
  ~Daemons() {
    for (pid_t p : pids)
      if (p > 0) {
        ::kill(p, SIGTERM);
        WaitExit(p);
      }
  }
  // Terminates and reaps one daemon and returns its exit status. The pid is set to -1 both in the
  // list and in the caller's variable, so the destructor never signals a pid that has already been
  // reaped.
  int Stop(pid_t& p) {
    ::kill(p, SIGTERM);
    const int rc = WaitExit(p);
    for (auto& q : pids)
      if (q == p) q = -1;
    p = -1;
    return rc;
  }
};

}  // namespace

TEST(Cluster, TwoComputersExchangeTextsAndFiles) {
  // An empty BinDir means the built programs were not found, and nothing below could run.
  ASSERT_FALSE(test::BinDir().empty());
  test::TempPrefix a("cluster-a"), b("cluster-b");
  // Share and log folders are made under A's prefix but used as plain host paths by both
  // computers.
  const std::string share = a.MakeHostDir("share");
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(RunTool(a, {"qor", "init", "--id", "A", "--cluster", share}, logs + "/init-a"), 0);
  ASSERT_EQ(RunTool(b, {"qor", "init", "--id", "B", "--cluster", share}, logs + "/init-b"), 0);
  // With --cluster, init records the nodes location under drive Q; the test then reads that folder
  // on the host as share/Nodes.
  EXPECT_NE(ReadHost(logs + "/init-a").find("created     FileLoc \"QORC Cluster Nodes\" = Q:\\Nodes"), std::string::npos);
  // A second run changes nothing.
  ASSERT_EQ(RunTool(a, {"qor", "init", "--id", "A", "--cluster", share}, logs + "/init-a2"), 0);
  // The whole output is streamed on failure to show which line still says "created".
  EXPECT_EQ(ReadHost(logs + "/init-a2").find("created"), std::string::npos) << ReadHost(logs + "/init-a2");

  // Each node has a file in share/Nodes that holds "EXISTS!" while online and "DELETED!" while
  // offline. A missing file matches neither state.
  auto online = [&](const char* node) { return ReadHost(share + "/Nodes/" + node).find("EXISTS!") != std::string::npos; };
  auto offline = [&](const char* node) { return ReadHost(share + "/Nodes/" + node).find("DELETED!") != std::string::npos; };
  // After init alone, A is a member of the cluster but is marked offline.
  EXPECT_TRUE(offline("A"));

  Daemons d;
  pid_t qorcA = Spawn(a, {"qorc", "--poll-ms", "5"}, logs + "/qorc-a");
  pid_t qorcB = Spawn(b, {"qorc", "--poll-ms", "5"}, logs + "/qorc-b");
  // The consoles' pids are also kept in their own variables so that Stop can end them one at a
  // time later.
  d.pids = {qorcA, qorcB, Spawn(a, {"oska", "--poll-ms", "5"}, logs + "/oska-a"),
            Spawn(b, {"oska", "--poll-ms", "5"}, logs + "/oska-b")};
  for (pid_t p : d.pids) ASSERT_GT(p, 0);
  // Each console marks its own node online when it starts.
  ASSERT_TRUE(WaitUntil([&] { return online("A") && online("B"); }));

  // A text from a program on A for KELO on B, and a console user's answer back to A.
  const std::string inputA = a.Host(companions::ComputerSetup::kConsoleInput);
  const std::string inputB = b.Host(companions::ComputerSetup::kConsoleInput);
  // A SENDTO text queued on A must come out on B in KELO's interface file, keeping its SET SOURCE
  // line, with the "KELO:" prefix removed.
  AppendEntry(inputA, "SET SOURCE = A\r\nSENDTO [B] KELO:hello");
  const std::string keloB = b.Host("C:\\QOR\\KELO\\KELO.interface.POF");
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(keloB).find("SET SOURCE = A\r\nhello\r\n") != std::string::npos; }))
      << ReadHost(keloB);
  AppendEntry(inputB, "SET SOURCE = B\r\nSENDTO [A] User:!!");
  // User texts are printed on the console's standard output, which is the qorc-a log.
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(logs + "/qorc-a").find("User:!!\n") != std::string::npos; }));

  // Upload A -> B, download B -> A, delete on B: requests as KELO writes them on A.
  a.Write("C:\\data\\up.txt", "up data");
  b.Write("C:\\data\\down.txt", "down data");
  fs::create_directories(b.Host("C:\\in"));
  fs::create_directories(a.Host("C:\\in"));
  const std::string commA = a.Host(companions::ComputerSetup::kMessagingDir);
  // Request 1 names ToName B, so A's file is copied to B (an upload). Request 2 names FromName B,
  // so B's file is copied to A (a download).
  Drop(commA + "/1", std::string(kHeader) +
                         "ToName B\r\nFromFileLoc \"KELO interface\"\r\nfteAction Copy\r\n"
                         "FromPath C:\\data\\up.txt\r\nToPath C:\\in\\up.txt\r\n\r\n\r\n");
  Drop(commA + "/2", std::string(kHeader) +
                         "FromFileLoc \"KELO interface\"\r\nfteAction Copy\r\nFromName B\r\n"
                         "FromPath C:\\data\\down.txt\r\nToPath C:\\in\\down.txt\r\n\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return b.Read("C:\\in\\up.txt") == "up data"; }));
  ASSERT_TRUE(WaitUntil([&] { return a.Read("C:\\in\\down.txt") == "down data"; }));
  // The upload has already been carried out, so the same slot name can carry the delete request.
  Drop(commA + "/1", std::string(kHeader) + "ToName B\r\nfteAction Delete\r\nToPath C:\\in\\up.txt\r\n\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return !b.Has("C:\\in\\up.txt"); }));
  // A request for a computer outside the cluster is logged with its reason and dropped.
  Drop(commA + "/1", std::string(kHeader) + "ToName NOWHERE\r\nfteAction Copy\r\nFromPath C:\\data\\up.txt\r\nToPath C:\\in\\x\r\n");
  const std::string oskaLogA = a.Host("C:\\QOR\\OSKA\\OSKA.log");
  ASSERT_TRUE(WaitUntil([&] { return ReadHost(oskaLogA).find("[NOWHERE] is not in the cluster") != std::string::npos; }));
  // Every request file is consumed, the rejected one included.
  ASSERT_TRUE(WaitUntil([&] { return fs::is_empty(commA); }));
  // Empty spool folders mean nothing is left in transit between A and B.
  EXPECT_TRUE(fs::is_empty(share + "/Spool/B"));
  EXPECT_TRUE(fs::is_empty(share + "/Spool/A"));

  // B's console stops: its node goes offline, A's stays online.
  EXPECT_EQ(d.Stop(qorcB), 0);
  EXPECT_TRUE(offline("B"));
  EXPECT_TRUE(online("A"));
  EXPECT_NE(ReadHost(b.Host("C:\\QOR\\Temp\\STATUS")).find("QORC running=No"), std::string::npos);
  EXPECT_EQ(d.Stop(qorcA), 0);
  EXPECT_TRUE(offline("A"));
}

TEST(Cluster, OnceHandlesWhatIsPendingAndExits) {
  test::TempPrefix a("once-a");
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(RunTool(a, {"qor", "init", "--id", "A"}, logs + "/init"), 0);
  const std::string input = a.Host(companions::ComputerSetup::kConsoleInput);
  AppendEntry(input, "SET SOURCE = A\r\nDO KELO:one");
  // A bad entry placed between two good ones is logged in QORC.log and does not stop "two" from
  // being delivered.
  AppendEntry(input, "SET SOURCE = A\r\nnonsense");
  AppendEntry(input, "SET SOURCE = A\r\nDO KELO:two");
  // With --once, qorc handles what is already queued and then exits, so the results can be checked
  // right after it returns.
  ASSERT_EQ(RunTool(a, {"qorc", "--once"}, logs + "/qorc"), 0);
  EXPECT_EQ(a.Read("C:\\QOR\\KELO\\KELO.interface.POF").find("SET SOURCE = A\r\none\r\n") != std::string::npos, true);
  EXPECT_NE(a.Read("C:\\QOR\\KELO\\KELO.interface.POF").find("SET SOURCE = A\r\ntwo\r\n"), std::string::npos);
  EXPECT_NE(a.Read("C:\\QOR\\QORC\\QORC.log").find("nonsense"), std::string::npos);
  // A zero poll interval is refused with exit code 2.
  EXPECT_EQ(RunTool(a, {"qorc", "--poll-ms", "0"}, logs + "/bad"), 2);
}

TEST(Cluster, MenderRepairsStatusByHand) {
  test::TempPrefix a("mender");
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(RunTool(a, {"qor", "init", "--id", "A"}, logs + "/init"), 0);
  std::string big = "Local ID=A\r\n";
  // 3000 duplicate blocks with blank lines make a file of roughly 60 KB.
  for (int i = 0; i < 3000; ++i) big += "KELO running=Yes\r\n\r\n";
  a.Write("C:\\QOR\\Temp\\STATUS", big);
  ASSERT_EQ(RunTool(a, {"mender"}, logs + "/mender"), 0) << ReadHost(logs + "/mender");
  const std::string after = a.Read("C:\\QOR\\Temp\\STATUS");
  // The first and last matches fall at the same place, so at most one such line is left.
  EXPECT_EQ(after.find("KELO running=Yes"), after.rfind("KELO running=Yes"));
  EXPECT_NE(after.find("Local ID=A\r\n"), std::string::npos);
  // The mender records in STATUS that it is no longer running.
  EXPECT_NE(after.find("Mender running=No"), std::string::npos);
  // A file under 1000 bytes shows that the duplicates and blank lines are gone.
  EXPECT_LT(after.size(), 1000u);
  EXPECT_EQ(RunTool(a, {"mender", "--status"}, logs + "/bad"), 2);
}
