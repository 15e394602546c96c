#include "CfpFixture.h"

#include "host/Clock.h"
#include "host/FileOps.h"

#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace qor;

class QueueProcesses : public test::CfpFixture {};

TEST_F(QueueProcesses, EveryEntryIsReadOnceAndInOrderPerWriter) {
  constexpr int kWriters = 3;
  constexpr int kPerWriter = 150;
  const std::string queue = "C:\\q\\KELO.interface.POF";
  (void)host::MakeDirectories("C:\\q");
  (void)db::Set(db::kFileLoc, "Temporary path", "C:\\TEMP");

  const std::string exe = test::BinDir() + "/cfp_queue_writer";
  ASSERT_FALSE(test::BinDir().empty());
  std::vector<pid_t> writers;
  for (int w = 1; w <= kWriters; ++w) {
    std::vector<std::string> args{exe, queue, "w" + std::to_string(w), std::to_string(kPerWriter)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0) << exe;
    writers.push_back(pid);
  }

  std::map<std::string, int> lastSeen;
  int received = 0;
  const double deadline = host::MonotonicSeconds() + 60;
  while (received < kWriters * kPerWriter && host::MonotonicSeconds() < deadline) {
    std::string path = queue;
    const std::string text = cfp::ReadTopEntry(path);
    if (text.empty()) continue;
    cfp::DeleteTopEntry(path);
    std::istringstream in(text);
    std::string writer;
    int seq = 0;
    in >> writer >> seq;
    ASSERT_EQ(seq, lastSeen[writer] + 1) << "entry of " << writer << " lost, repeated or out of order";
    lastSeen[writer] = seq;
    ++received;
  }
  for (pid_t pid : writers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(received, kWriters * kPerWriter);
  std::string path = queue;
  EXPECT_EQ(cfp::ReadTopEntry(path), "");
}
