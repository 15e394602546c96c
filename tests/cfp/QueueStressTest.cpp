// A deep queue of 4 KB entries whose reader is killed at random moments and started again
// while a writer appends: every entry is read whole (some twice, none torn, none lost), and
// no swap file stays behind. On the temporary folder's file system and on a tmpfs drive.
#include "CfpFixture.h"

#include "host/FileOps.h"
#include "host/Prefix.h"
#include "support/Processes.h"
#include "support/Wait.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::test {
namespace {

using namespace qor;

class QueueStress : public CfpFixture {
 protected:
  void Run(const std::string& queue);
};

// Body of deep entry i: its number, then 4 KB that depend on it.
std::string Body(int i) {
  std::string b = "E" + std::to_string(i) + " ";
  for (int k = 0; k < 4000; ++k) b += static_cast<char>('a' + (i + k) % 26);
  return b;
}

void QueueStress::Run(const std::string& queue) {
  constexpr int kDeep = 200, kWritten = 200;
  ASSERT_TRUE(host::IsDirectory(std::string(host::DirectoryPart(queue))) ||
              host::MakeDirectories(std::string(host::DirectoryPart(queue))));
  for (int i = 0; i < kDeep; ++i) {
    std::string p = queue;
    cfp::WriteEntry(p, Body(i));
  }
  const std::string out = prefix.root() + "/records";
  const pid_t writer = SpawnOn(prefix, {"cfp_queue_writer", queue, "W", std::to_string(kWritten)},
                               prefix.root() + "/writer.out");
  ASSERT_GT(writer, 0);
  std::mt19937 rng(4242);
  int kills = 0;
  const auto start = std::chrono::steady_clock::now();
  for (bool writing = true;;) {
    const pid_t reader = SpawnOn(prefix, {"cfp_queue_stress_reader", queue, out}, prefix.root() + "/reader.out");
    ASSERT_GT(reader, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + rng() % 150000));
    int status = 0;
    if (::waitpid(reader, &status, WNOHANG) == reader) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      if (!writing) break;  // emptied after the writer was done
    } else {
      ::kill(reader, SIGKILL);
      WaitExit(reader);
      ++kills;
    }
    if (writing && ::waitpid(writer, &status, WNOHANG) == writer) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      writing = false;
    }
    // 50 s on a loaded two-core machine, stretched as the deadline of every wait is.
    ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              50 * DeadlineSeconds() / kDeadlineSeconds)
        << "the queue was not emptied";
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::ifstream in(out, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  std::map<std::string, int> seen;
  int records = 0;
  for (std::size_t at = 0; (at = all.find("<<", at)) != std::string::npos;) {
    const std::size_t end = all.find(">>\n", at);
    const std::size_t next = all.find("<<", at + 2);
    if (end == std::string::npos || (next != std::string::npos && next < end)) {
      at += 2;  // cut short by the kill before it was complete: the entry stayed in the queue
      continue;
    }
    const std::string body = all.substr(at + 2, end - at - 2);
    at = end + 3;
    ++records;
    ASSERT_GE(body.size(), 2u);
    ASSERT_EQ(body.substr(body.size() - 2), "\r\n") << body.substr(0, 40);
    const std::string text = body.substr(0, body.size() - 2);
    if (text[0] == 'E') {
      const int i = std::stoi(text.substr(1));
      ASSERT_EQ(text, Body(i)) << "entry " << i << " torn";
    } else {
      ASSERT_EQ(text.rfind("W ", 0), 0u) << text.substr(0, 40);
    }
    ++seen[text.substr(0, text.find(' ', 2))];
  }
  for (int i = 0; i < kDeep; ++i) EXPECT_TRUE(seen.count("E" + std::to_string(i))) << "lost entry " << i;
  for (int i = 1; i <= kWritten; ++i) EXPECT_TRUE(seen.count("W " + std::to_string(i))) << "lost entry W " << i;
  int again = 0;
  for (const auto& [k, n] : seen) again += n - 1;
  EXPECT_EQ(prefix.Read(queue), "");
  // The next owner sweeps what killed readers left.
  std::string p = queue;
  cfp::WriteEntry(p, "last");
  cfp::DeleteTopEntry(queue);
  for (const std::string& dir : {cfp::InterfaceTempDirectory(), std::string(host::DirectoryPart(queue))}) {
    auto left = host::List(dir);
    ASSERT_TRUE(left) << dir;
    for (const auto& e : *left) EXPECT_EQ(e.name.find("CFP."), std::string::npos) << dir << ": " << e.name;
    for (const auto& e : *left) EXPECT_FALSE(e.hidden && e.name.find("CFP.") != std::string::npos) << e.name;
  }
  std::printf("%s: %d records, %d read again, reader killed %d times, %.1f s\n", queue.c_str(), records, again, kills,
              seconds);
}

TEST_F(QueueStress, KilledReaderOnTheTemporaryFoldersFileSystem) { Run("C:\\q\\in.POF"); }

TEST_F(QueueStress, KilledReaderOnATmpfsDrive) {
  struct stat shm{}, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(prefix.root().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no tmpfs at /dev/shm apart from the temporary folder's file system";
  const std::string dir = "/dev/shm/kelo-queue-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_TRUE(host::SetDrive('S', dir));
  Run("S:\\in.POF");
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qor::test
