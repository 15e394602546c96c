// Eight programs on one databank while one of them is killed at random moments and started
// again: every operation that completed holds, the interrupted one left the old or the new
// value, no key stands on two lines, and entries nobody touched are exactly as they were. Run
// on the temporary folder's file system and on a tmpfs drive.
#include "DatabankFixture.h"

#include "host/Prefix.h"
#include "support/Processes.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::test {
namespace {

using namespace qor;

class StressTest : public DatabankFixture {
 protected:
  void Run(const std::string& name);
};

std::string Bulk(int i) { return "BULK" + std::to_string(i) + "=" + std::string(20, 'v'); }

void StressTest::Run(const std::string& name) {
  constexpr int kWorkers = 8, kOps = 800, kBulk = 4000;
  std::string text = "INTERNAL FLAG = EXISTS!\r\n";
  for (int i = 0; i < kBulk; ++i) text += Bulk(i) + "\r\n";
  prefix.Write(name, text);
  databank::InitDatabanks();

  std::vector<std::string> journals;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWorkers; ++w) {
    journals.push_back(prefix.root() + "/journal" + std::to_string(w));
    if (w == 0) continue;
    pids.push_back(SpawnOn(prefix, {"databank_stress_worker", name, std::to_string(w), std::to_string(100 + w),
                                    std::to_string(kOps), journals.back()},
                           prefix.root() + "/worker" + std::to_string(w) + ".out"));
    ASSERT_GT(pids.back(), 0);
  }
  // Worker 0 is killed at random moments and started again until the others are done.
  std::mt19937 rng(12345);
  int kills = 0, runs = 0;
  const auto start = std::chrono::steady_clock::now();
  auto othersDone = [&] {
    for (pid_t& p : pids) {
      if (p <= 0) continue;
      int status = 0;
      if (::waitpid(p, &status, WNOHANG) == p) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        p = -1;
      }
    }
    for (pid_t p : pids)
      if (p > 0) return false;
    return true;
  };
  while (!othersDone()) {
    const pid_t victim = SpawnOn(prefix, {"databank_stress_worker", name, "0", std::to_string(1000 + runs),
                                          "1000000", journals[0]},
                                 prefix.root() + "/worker0.out");
    ASSERT_GT(victim, 0);
    ++runs;
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 60000));
    ::kill(victim, SIGKILL);
    ++kills;
    WaitExit(victim);
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50)) << "workers did not finish";
  }
  // The next writer removes what the last killed one may have left.
  EXPECT_TRUE(databank::Set(name, "Done", "yes"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // What each key may hold: the value of its last completed operation, or that of an
  // operation still under way when its program was killed. Empty text: no entry.
  std::map<std::string, std::set<std::string>> allowed;
  std::map<std::string, std::set<std::string>> pending;
  std::set<std::string> serialDone, serialMaybe;
  std::set<std::string> sharedValues;
  int completed = 0;
  for (const auto& j : journals) {
    std::ifstream in(j);
    std::string line;
    while (std::getline(in, line)) {
      if (line.size() < 4) continue;
      const char kind = line[0];
      const auto sp = line.find(' ', 2);
      const std::string key = line.substr(2, sp - 2);
      const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
      if (key == "S?") {
        if (kind == 'D') {
          serialDone.insert(value);
          ++completed;
        }
        if (kind == 'I') serialMaybe.insert(value);
        continue;
      }
      if (key.rfind("SHARED", 0) == 0) {
        if (kind == 'I') sharedValues.insert(value);
        completed += kind == 'D';
        continue;
      }
      if (!allowed.count(key)) allowed[key] = {""};
      if (kind == 'I') pending[key].insert(value);
      if (kind == 'D') {
        allowed[key] = {value};
        pending[key].clear();
        ++completed;
      }
      if (kind == 'F') pending[key].erase(value);
    }
  }
  // Every line of the file, by key.
  std::map<std::string, std::vector<std::string>> lines;
  {
    std::istringstream in(prefix.Read(name));
    std::string line;
    while (std::getline(in, line, '\n')) {
      ASSERT_TRUE(!line.empty() && line.back() == '\r') << "a line without its ending: " << line;
      line.pop_back();
      ASSERT_NE(line.find('='), std::string::npos) << "not an entry: " << line;
      lines[databank::KeyPart(line)].push_back(databank::ValuePart(line));
    }
  }
  for (const auto& [key, values] : lines) EXPECT_EQ(values.size(), 1u) << key << " stands on several lines";
  for (int i = 0; i < kBulk; ++i) {
    const std::string k = "BULK" + std::to_string(i);
    ASSERT_EQ(lines[k].size(), 1u) << k;
    EXPECT_EQ(k + "=" + lines[k][0], Bulk(i)) << "an entry nobody wrote changed";
  }
  for (auto& [key, ok] : allowed) {
    ok.insert(pending[key].begin(), pending[key].end());
    const std::string now = lines.count(key) ? lines[key][0] : "";
    EXPECT_TRUE(ok.count(now)) << key << " holds '" << now << "'";
  }
  for (int s = 0; s < 3; ++s) {
    const std::string key = "SHARED" + std::to_string(s);
    if (lines.count(key)) {
      EXPECT_TRUE(sharedValues.count(lines[key][0])) << key << "=" << lines[key][0];
    }
  }
  // The serial list: dense, every completed append once, nothing that was never appended.
  std::set<std::string> serial;
  int n = 0;
  while (lines.count("S" + std::to_string(n + 1))) serial.insert(lines["S" + std::to_string(++n)][0]);
  for (const auto& [key, values] : lines)
    if (key.size() > 1 && key[0] == 'S' && std::isdigit(static_cast<unsigned char>(key[1]))) {
      EXPECT_LE(std::stoi(key.substr(1)), n) << "a gap before " << key;
    }
  for (const auto& v : serialDone) EXPECT_TRUE(serial.count(v)) << "append of " << v << " lost";
  for (const auto& v : serial) EXPECT_TRUE(serialMaybe.count(v)) << v;
  // Nothing left behind in the temporary folder or beside the databank.
  for (const std::string& dir : {databank::TemporaryDirectory(), std::string(host::DirectoryPart(name))}) {
    auto left = host::List(dir);
    ASSERT_TRUE(left);
    for (const auto& e : *left) EXPECT_EQ(e.name.find("DSP."), std::string::npos) << dir << ": " << e.name;
  }
  std::printf("%s: %d operations completed, worker killed %d times, %.1f s\n", name.c_str(), completed, kills,
              seconds);
}

TEST_F(StressTest, KilledWriterOnTheTemporaryFoldersFileSystem) { Run(bank); }

TEST_F(StressTest, KilledWriterOnATmpfsDrive) {
  struct stat shm{}, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(prefix.root().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no tmpfs at /dev/shm apart from the temporary folder's file system";
  const std::string dir = "/dev/shm/kelo-stress-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_TRUE(host::SetDrive('S', dir));
  Run("S:\\Bank");
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qor::test
