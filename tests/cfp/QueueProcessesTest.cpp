/*
 * Checks that the cfp queue delivers every entry once and in order when several processes write to
 * it at the same time. Three cfp_queue_writer processes each append 150 entries of the form "wN
 * SEQ". This process, meanwhile, reads and deletes the top entry in a loop until all 450 have
 * arrived or the deadline passes. Each writer's sequence numbers must arrive as 1, 2, 3 and so on
 * without gaps or repeats, every writer must exit with 0, and the queue must be empty at the end.
 */
#include "CfpFixture.h"

#include "host/Clock.h"
#include "host/FileOps.h"

#include "support/Processes.h"

#include <chrono>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using namespace qor;

class QueueProcesses : public test::CfpFixture {};

TEST_F(QueueProcesses, EveryEntryIsReadOnceAndInOrderPerWriter) {
  constexpr int kWriters = 3;
  constexpr int kPerWriter = 150;
  const std::string queue = "C:\\q\\KELO.interface.POF";
  (void)host::MakeDirectories("C:\\q");
  (void)databank::Set(databank::kFileLoc, "Temporary path", "C:\\TEMP");

  ASSERT_FALSE(test::BinDir().empty());
  std::vector<pid_t> writers;
  for (int w = 1; w <= kWriters; ++w) {
    const pid_t pid = test::SpawnOn(nullptr, {"cfp_queue_writer", queue, "w" + std::to_string(w), std::to_string(kPerWriter)},
                                    prefix.root() + "/writer" + std::to_string(w));
    ASSERT_GT(pid, 0);
    writers.push_back(pid);
  }

  // operator[] yields 0 for a writer not seen yet, so the first entry from each writer must carry
  // sequence 1.
  std::map<std::string, int> lastSeen;
  int received = 0;
  // The reader polls as the program's receiver does: a short pause whenever the queue is
  // empty, so that the writers get the processor.
  const double deadline = host::MonotonicSeconds() + test::DeadlineSeconds();
  while (received < kWriters * kPerWriter && host::MonotonicSeconds() < deadline) {
    std::string path = queue;
    const std::string text = cfp::ReadTopEntry(path);
    // An empty text is taken to mean the queue is empty for now.
    if (text.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // The entry is deleted only after it has been read, so each top entry is taken exactly once.
    cfp::DeleteTopEntry(path);
    std::istringstream in(text);
    std::string writer;
    int seq = 0;
    in >> writer >> seq;
    // The assertion returns from the test at the first gap, repeat or reordering.
    ASSERT_EQ(seq, lastSeen[writer] + 1) << "entry of " << writer << " lost, repeated or out of order";
    lastSeen[writer] = seq;
    ++received;
  }
  // Writers are reaped after the loop even when the deadline ended it; each exits with 0 only if
  // all of its writes succeeded.
  for (pid_t pid : writers) EXPECT_EQ(test::WaitExit(pid), 0);
  EXPECT_EQ(received, kWriters * kPerWriter);
  std::string path = queue;
  EXPECT_EQ(cfp::ReadTopEntry(path), "");
}
