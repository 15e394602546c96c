// Several programs on one databank at once, and writers that die in the middle of a rewrite.
#include "DatabankFixture.h"

#include "databank/Store.h"
#include "support/Processes.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace qor::test {
namespace {

using namespace qor;

// Entry lines of a databank file: key -> every value it holds.
std::map<std::string, std::vector<std::string>> Entries(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string v = databank::ValuePart(line);
    if (!v.empty()) out[databank::KeyPart(line)].push_back(v);
  }
  return out;
}

class ConcurrencyTest : public DatabankFixture {};

TEST_F(ConcurrencyTest, FourProgramsLeaveExactlyTheirEntriesWithoutDuplicates) {
  (void)databank::CreateDatabank(bank);
  (void)databank::Set(bank, "Shared", "kept");
  std::vector<pid_t> pids;
  std::vector<std::string> expectFiles;
  for (int w = 0; w < 4; ++w) {
    expectFiles.push_back(prefix.root() + "/expected" + std::to_string(w));
    pids.push_back(SpawnOn(prefix, {"databank_worker", bank, std::to_string(w), "300", std::to_string(17 + w), expectFiles.back()},
                           prefix.root() + "/worker" + std::to_string(w) + ".out"));
    ASSERT_GT(pids.back(), 0);
  }
  for (pid_t p : pids) EXPECT_EQ(WaitExit(p), 0);

  std::map<std::string, std::string> expected = {{"Shared", "kept"}, {"INTERNAL FLAG", "EXISTS!"}};
  for (const auto& f : expectFiles) {
    std::ifstream in(f);
    std::string line;
    while (std::getline(in, line)) expected[databank::KeyPart(line)] = databank::ValuePart(line);
  }
  auto found = Entries(prefix.Read(bank));
  found.erase("TDS");
  for (const auto& [k, vs] : found) {
    EXPECT_EQ(vs.size(), 1u) << "duplicated key " << k;
    auto it = expected.find(k);
    if (it == expected.end()) {
      ADD_FAILURE() << "unexpected entry " << k << "=" << vs[0];
      continue;
    }
    EXPECT_EQ(vs[0], it->second) << k;
  }
  for (const auto& [k, v] : expected) EXPECT_TRUE(found.count(k)) << "lost entry " << k << "=" << v;
  auto left = host::List(databank::TemporaryDirectory());
  ASSERT_TRUE(left);
  for (const auto& e : *left) EXPECT_EQ(e.name.find("DSP."), std::string::npos) << e.name;
}

TEST_F(ConcurrencyTest, WriterKilledAtAnyStepOfARewriteLosesNoEntry) {
  const std::string out = prefix.root() + "/qor.out";
  for (const char* step : {"rewrite-renamed", "rewrite-copying", "rewrite-copied", "rewrite-written"}) {
    SCOPED_TRACE(step);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
    prefix.Write(bank, text);
    // The dying writer gives Key5 a longer value, which takes a rewrite.
    ::setenv("QOR_TEST_FAULT", step, 1);
    const int dying = RunOn(prefix, {"qor", "db", "set", bank, "Key5", "a-much-longer-value"}, out);
    ::unsetenv("QOR_TEST_FAULT");
    ASSERT_EQ(dying, 86);
    // The next writer finds the swap file, waits out the (shortened) time-out and recovers.
    ::setenv("QOR_SWAP_TIMEOUT_MS", "100", 1);
    const int next = RunOn(prefix, {"qor", "db", "set", bank, "Key7", "another-longer-value"}, out);
    ::unsetenv("QOR_SWAP_TIMEOUT_MS");
    ASSERT_EQ(next, 0);
    auto found = Entries(prefix.Read(bank));
    for (int i = 0; i < 40; ++i) {
      const std::string k = "Key" + std::to_string(i);
      ASSERT_EQ(found[k].size(), 1u) << k;
      if (i == 7) EXPECT_EQ(found[k][0], "another-longer-value");
      else if (i == 5) EXPECT_TRUE(found[k][0] == "value5" || found[k][0] == "a-much-longer-value") << found[k][0];
      else EXPECT_EQ(found[k][0], "value" + std::to_string(i)) << k;
    }
    EXPECT_EQ(found.size(), 40u);
  }
}

TEST_F(ConcurrencyTest, ThreadsOfOneProgramTakeTurnsOnTheStore) {
  // A window lists a big directory on a worker thread (asking files whether they are
  // databanks) while the user-interface thread reads and writes settings.
  (void)databank::CreateDatabank(bank);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 150; ++i) {
        const std::string key = "T" + std::to_string(t) + "K" + std::to_string(i % 10);
        (void)databank::Set(bank, key, "v" + std::to_string(i) + (i % 3 ? "" : "-longer"));
        (void)databank::Query(bank, key);
        if (i % 7 == 0) {
          std::string forget = key;
          databank::ForgetCached(forget);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  auto found = Entries(prefix.Read(bank));
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 10; ++k) {
      const std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
      ASSERT_EQ(found[key].size(), 1u) << key;
      const int last = 140 + k;  // the last i with i % 10 == k
      EXPECT_EQ(found[key][0], "v" + std::to_string(last) + (last % 3 ? "" : "-longer")) << key;
      EXPECT_EQ(databank::Query(bank, key), found[key][0]);
    }
}

// The checked builds (scripts/sanitize.sh, scripts/tsan.sh) keep the store's lock check: a path
// that reaches the state without the lock stops there instead of racing unseen.
TEST(StoreLock, StateReachedWithoutTheLockStopsACheckedBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "a release build leaves the check out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)databank::Store::Get(), "databank store used without holding its lock");
  databank::StoreGuard guard;
  (void)databank::Store::Get();
#endif
}

}  // namespace
}  // namespace qor::test
