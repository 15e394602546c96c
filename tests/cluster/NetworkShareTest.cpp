// Two computers A and B on one machine whose share is exported over SSH on 127.0.0.1 and
// mounted once per computer with sshfs and its default options, as a cluster's computers mount
// a file server's share: each sees the other's writes only through its own network client,
// with its caches, and flock through one mount does not exclude the other. What the
// computers write together there must come out whole and complete.
#include "cluster/ClusterShare.h"
#include "host/FileSystem.h"
#include "support/FakeJobSource.h"
#include "support/Files.h"
#include "support/KeloComputer.h"
#include "support/Processes.h"
#include "support/SharedFolder.h"
#include "support/TwoComputers.h"
#include "windows/SharedJobSource.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qor;
using test::RunOn;
using test::WaitUntil;

namespace {

// The entries of a databank as the file server holds it; every line must be one entry.
std::map<std::string, std::vector<std::string>> Entries(const std::string& text, std::vector<std::string>& oddLines) {
  std::map<std::string, std::vector<std::string>> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    const auto eq = line.find('=');
    if (eq == std::string::npos || line.find('\n') != std::string::npos || line.find('\0') != std::string::npos) {
      oddLines.push_back(line);
      continue;
    }
    out[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }
  return out;
}

}  // namespace

TEST(NetworkShare, FlockThroughOneMountDoesNotExcludeTheOther) {
  test::TempPrefix owner("flock");
  test::SharedFolder shared(owner);
  if (!shared.skipReason().empty()) GTEST_SKIP() << shared.skipReason();
  if (!shared.overSsh()) GTEST_SKIP() << "only the share over SSH has two mounts";
  EXPECT_EQ(host::MountOf(shared.pathFor(1)).type, "fuse.sshfs");
  EXPECT_FALSE(host::IsLocalFileSystem(shared.pathFor(1)));
  const int a = ::open((shared.pathFor(0) + "/lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(a, 0);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(shared.pathFor(1) + "/lock"); }));
  const int b = ::open((shared.pathFor(1) + "/lock").c_str(), O_RDWR);
  ASSERT_GE(b, 0);
  ASSERT_EQ(::flock(a, LOCK_EX | LOCK_NB), 0);
  // Why the databanks need a lock of their own there: the other computer takes it too.
  EXPECT_EQ(::flock(b, LOCK_EX | LOCK_NB), 0);
  // Exclusive creation, though, is decided by the file server for both.
  const int made = ::open((shared.pathFor(0) + "/excl").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(made, 0);
  EXPECT_LT(::open((shared.pathFor(1) + "/excl").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644), 0);
  ::close(made);
  ::close(a);
  ::close(b);
}

TEST(NetworkShare, TwoComputersWritingOneDatabankLoseAndTearNothing) {
  test::TwoComputers c("dbshare");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  ASSERT_TRUE(c.Init()) << test::ReadHostFile(c.logs + "/init-a") << test::ReadHostFile(c.logs + "/init-b");
  // The share refuses a second exclusive creation, which the lock files need.
  const std::string init = test::ReadHostFile(c.logs + "/init-b");
  if (c.shared.overSsh())
    EXPECT_NE(init.find("databanks there are locked with a lock file beside them"), std::string::npos) << init;
  EXPECT_EQ(init.find("warning"), std::string::npos) << init;
  fs::create_directories(c.shared.backing() + "/Shared");
  const std::string db = "Q:\\Shared\\DB";
  const std::string onServer = c.shared.backing() + "/Shared/DB";
  // Each round both computers write at once: a key of their own, then a serial of a shared
  // list, and every few rounds a removal, which rewrites the whole databank.
  constexpr int kRounds = 40;
  int failed = 0;
  for (int i = 1; i <= kRounds; ++i) {
    const std::string n = std::to_string(i);
    std::vector<std::pair<pid_t, pid_t>> both;
    const pid_t pa = test::SpawnOn(c.a, {"qor", "db", "set", db, "A" + n, "a" + n}, c.logs + "/set-a");
    const pid_t pb = test::SpawnOn(c.b, {"qor", "db", "set", db, "B" + n, "b" + n}, c.logs + "/set-b");
    failed += test::WaitExit(pa) != 0;
    failed += test::WaitExit(pb) != 0;
    const pid_t sa = test::SpawnOn(c.a, {"qor", "db", "append-serial", db, "S", "a" + n}, c.logs + "/serial-a");
    const pid_t sb = test::SpawnOn(c.b, {"qor", "db", "append-serial", db, "S", "b" + n}, c.logs + "/serial-b");
    failed += test::WaitExit(sa) != 0;
    failed += test::WaitExit(sb) != 0;
    if (i % 10 == 0) {
      // Removing an entry rewrites the databank through its swap file beside it.
      const pid_t ra = test::SpawnOn(c.a, {"qor", "db", "remove-entry", db, "A" + std::to_string(i - 1)}, c.logs + "/rm-a");
      const pid_t rb = test::SpawnOn(c.b, {"qor", "db", "set", db, "B" + n, "b" + n + "x"}, c.logs + "/rm-b");
      failed += test::WaitExit(ra) != 0;
      failed += test::WaitExit(rb) != 0;
    }
  }
  EXPECT_EQ(failed, 0) << test::ReadHostFile(c.logs + "/set-a") << test::ReadHostFile(c.logs + "/serial-b");
  std::vector<std::string> odd;
  const auto entries = Entries(test::ReadHostFile(onServer), odd);
  EXPECT_TRUE(odd.empty()) << "torn or blank lines, first: [" << (odd.empty() ? "" : odd.front()) << "]";
  for (int i = 1; i <= kRounds; ++i) {
    const std::string n = std::to_string(i);
    const bool removed = i % 10 == 9;
    const auto a = entries.find("A" + n);
    if (removed) {
      EXPECT_EQ(a, entries.end()) << "A" << n << " was removed";
    } else {
      ASSERT_NE(a, entries.end()) << "A" << n << " lost";
      EXPECT_EQ(a->second, std::vector<std::string>{"a" + n});
    }
    const auto b = entries.find("B" + n);
    ASSERT_NE(b, entries.end()) << "B" << n << " lost";
    EXPECT_EQ(b->second, std::vector<std::string>{i % 10 == 0 ? "b" + n + "x" : "b" + n}) << "B" << n;
  }
  // The serial list is dense, each value in it once.
  std::map<std::string, int> values;
  for (int k = 1; k <= 2 * kRounds; ++k) {
    const auto s = entries.find("S" + std::to_string(k));
    ASSERT_NE(s, entries.end()) << "S" << k << " missing";
    ASSERT_EQ(s->second.size(), 1u) << "S" << k << " twice";
    ++values[s->second.front()];
  }
  EXPECT_EQ(entries.count("S" + std::to_string(2 * kRounds + 1)), 0u);
  EXPECT_EQ(values.size(), static_cast<std::size_t>(2 * kRounds));
  // What one computer set, the other reads at once, through its own client.
  for (int i = 1; i <= 10; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(RunOn(c.a, {"qor", "db", "set", db, "Now", "value " + n + std::string(static_cast<std::size_t>(i), '+')},
                    c.logs + "/now-a"), 0);
    ASSERT_EQ(RunOn(c.b, {"qor", "db", "query", db, "Now"}, c.logs + "/now-b"), 0);
    EXPECT_EQ(test::ReadHostFile(c.logs + "/now-b"), "value " + n + std::string(static_cast<std::size_t>(i), '+') + "\n");
  }
  // No lock file is left behind.
  for (const auto& e : fs::directory_iterator(c.shared.backing() + "/Shared"))
    EXPECT_EQ(e.path().filename().string().find(".lock"), std::string::npos) << e.path();
}

namespace {

// The inbox items waiting on the file server for a computer, by name (the order they came).
std::vector<std::string> InboxOnServer(const test::SharedFolder& shared, const std::string& computer) {
  std::vector<std::string> names, texts;
  const std::string dir = shared.backing() + "/Inbox/" + computer;
  if (!fs::is_directory(dir)) return texts;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const auto& n : names) texts.push_back(test::ReadHostFile(dir + "/" + n));
  return texts;
}

bool HasText(const std::vector<std::string>& items, const std::string& text) {
  for (const auto& i : items)
    if (i.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(NetworkShare, AConsoleKeepsTextsWhileItsShareIsAwayAndLetsItBeUnmounted) {
  test::TwoComputers c("away");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  if (!c.shared.overSsh()) GTEST_SKIP() << "only a share over SSH is taken away here";
  ASSERT_TRUE(c.Init());
  const std::string logB = c.logs + "/qorc-b";
  // B's console starts while its share is away.
  ASSERT_TRUE(c.shared.Unmount(1));
  c.qorcB = c.d.Start(c.b, {"qorc", "--poll-ms", "20", "--verbose"}, logB);
  ASSERT_GT(c.qorcB, 0);
  ASSERT_TRUE(c.StartTransfers("20"));
  ASSERT_TRUE(WaitUntil([&] { return test::ReadHostFile(logB).find("is not reachable") != std::string::npos; }))
      << test::ReadHostFile(logB);
  // What is asked meanwhile is accepted and kept on B.
  for (const char* text : {"User: kept 1", "User: kept 2"}) {
    const std::string out = c.logs + "/send";
    EXPECT_EQ(RunOn(c.b, {"qor", "send-console", "A", text}, out), 0) << test::ReadHostFile(out);
    EXPECT_NE(test::ReadHostFile(out).find("the cluster share Q: is not reachable"), std::string::npos);
  }
  ASSERT_TRUE(WaitUntil([&] { return test::ReadHostFile(c.b.Host("C:\\QOR\\QORC\\QORC.held")).find("kept 2") != std::string::npos; }))
      << test::ReadHostFile(logB);
  // So is a transfer: its request waits in B's messaging folder.
  c.b.Write("C:\\data\\f.txt", "file while away");
  std::filesystem::create_directories(c.a.Host("C:\\in"));
  const std::string upload = c.logs + "/upload";
  EXPECT_EQ(RunOn(c.b, {"qor", "transfer", "upload", "KELO", "A", "C:\\data\\f.txt", "C:\\in\\f.txt", "1"}, upload), 0)
      << test::ReadHostFile(upload);
  EXPECT_NE(test::ReadHostFile(upload).find("the cluster share Q: is not reachable"), std::string::npos);
  // Nothing was made in the empty folder the share left.
  EXPECT_TRUE(fs::is_empty(c.shareB));

  // Back: B shows online, and the texts go out in the order they came.
  ASSERT_TRUE(c.shared.Mount(1));
  EXPECT_TRUE(WaitUntil([&] { return test::ReadHostFile(c.shared.backing() + "/Nodes/B").find("EXISTS!") != std::string::npos; }))
      << test::ReadHostFile(logB);
  ASSERT_TRUE(WaitUntil([&] { return InboxOnServer(c.shared, "A").size() == 2; })) << test::ReadHostFile(logB);
  const auto items = InboxOnServer(c.shared, "A");
  EXPECT_NE(items[0].find("User: kept 1"), std::string::npos) << items[0];
  EXPECT_NE(items[1].find("User: kept 2"), std::string::npos) << items[1];
  EXPECT_EQ(test::ReadHostFile(logB).find("Dropped"), std::string::npos) << test::ReadHostFile(logB);
  EXPECT_TRUE(WaitUntil([&] { return c.a.Read("C:\\in\\f.txt") == "file while away"; }))
      << test::ReadHostFile(c.b.Host("C:\\QOR\\OSKA\\OSKA.log"));

  // The running console and transfer service hold nothing open in the share: it can be
  // unmounted (a poll that has it open for a moment makes one attempt fail, as it would for
  // the administrator).
  EXPECT_TRUE(WaitUntil([&] { return c.shared.Unmount(1); })) << "the share stays busy under B's programs";
  ASSERT_TRUE(c.shared.Mount(1));
  ASSERT_EQ(RunOn(c.b, {"qor", "send-console", "A", "User: after the remount"}, c.logs + "/send3"), 0);
  EXPECT_TRUE(WaitUntil([&] { return HasText(InboxOnServer(c.shared, "A"), "User: after the remount"); }))
      << test::ReadHostFile(logB);
}

TEST(NetworkShare, ANewComputerAndAConsoleTextAreSeenWithinAFewPolls) {
  // What the other computer made must be seen at the reader's next looks, not once its network
  // client's listing of the folder expired (sshfs keeps one for 20 s).
  test::TwoComputers c("latency");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  // A's client holds a listing of the nodes from before B joined: B is listed all the same.
  const std::string nodes = c.logs + "/nodes";
  ASSERT_EQ(RunOn(c.a, {"qor", "init", "--id", "A", "--cluster", c.share}, c.logs + "/init-a"), 0);
  ASSERT_EQ(RunOn(c.a, {"qor", "nodes"}, nodes), 0) << test::ReadHostFile(nodes);
  ASSERT_EQ(RunOn(c.b, {"qor", "init", "--id", "B", "--cluster", c.shareB}, c.logs + "/init-b"), 0);
  ASSERT_EQ(RunOn(c.a, {"qor", "nodes"}, nodes), 0) << test::ReadHostFile(nodes);
  EXPECT_NE(test::ReadHostFile(nodes).find("\nB "), std::string::npos) << test::ReadHostFile(nodes);
  ASSERT_TRUE(c.StartConsoles("100"));
  const std::string logB = c.logs + "/qorc-b";
  // Each text goes through B's inbox as B's console listed it a moment before: a client that
  // lists from its cache shows none of them in time.
  for (int i = 1; i <= 3; ++i) {
    const std::string text = "User: quick " + std::to_string(i);
    ASSERT_EQ(RunOn(c.a, {"qor", "send-console", "B", text}, c.logs + "/send"), 0) << test::ReadHostFile(c.logs + "/send");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return test::ReadHostFile(logB).find(text) != std::string::npos; }))
        << test::ReadHostFile(logB);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(8)) << text;
  }
}

TEST(NetworkShare, AJobAnotherComputerAskedForShowsInTheJobSourceWithinAFewLooks) {
  test::TwoComputers c("jobsource");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  ASSERT_TRUE(c.Init());
  // This process follows the jobs as B's status window does, through B's mount.
  const std::string jobs = c.share + "/Jobs";
  fs::create_directories(jobs);
  test::BecomeKelo(c.b);
  windows::SharedJobSource source(cluster::ClusterShare::Locate(), "B");
  ASSERT_TRUE(WaitUntil([&] { return source.Latest() != nullptr; }));
  // A's record comes through A's mount, after B's client listed the folder.
  const auto record = test::CopyRecord("j1", "A", "C:\\a.bin", "B", "C:\\in\\a.bin");
  {
    std::ofstream out(jobs + "/.j1.rec.tmp", std::ios::binary);
    out << record.Serialize();
  }
  fs::rename(jobs + "/.j1.rec.tmp", jobs + "/j1.rec");
  const auto written = std::chrono::steady_clock::now();
  source.Wake();
  const auto listed = [&] {
    const auto l = source.Latest();
    return l && l->records.size() == 1 && l->records.front().id == "j1";
  };
  EXPECT_TRUE(WaitUntil(listed));
  EXPECT_LT(std::chrono::steady_clock::now() - written, std::chrono::seconds(8));
}
