// Several programs on one databank at once, and writers that die in the middle of a rewrite.
#include "DatabankFixture.h"

#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace qor::test {
namespace {

using namespace qor;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  for (const auto& e : extraEnv) envStore.push_back(e);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Entry lines of a databank file: key -> every value it holds.
std::map<std::string, std::vector<std::string>> Entries(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string v = db::ValuePart(line);
    if (!v.empty()) out[db::KeyPart(line)].push_back(v);
  }
  return out;
}

class ConcurrencyTest : public DatabankFixture {};

TEST_F(ConcurrencyTest, FourProgramsLeaveExactlyTheirEntriesWithoutDuplicates) {
  db::CreateDatabank(bank);
  db::Set(bank, "Shared", "kept");
  const std::string worker = BinDir() + "/databank_worker";
  std::vector<pid_t> pids;
  std::vector<std::string> expectFiles;
  for (int w = 0; w < 4; ++w) {
    expectFiles.push_back(prefix.root() + "/expected" + std::to_string(w));
    pids.push_back(Spawn({worker, bank, std::to_string(w), "300", std::to_string(17 + w), expectFiles.back()}));
    ASSERT_GT(pids.back(), 0);
  }
  for (pid_t p : pids) EXPECT_EQ(WaitExit(p), 0);

  std::map<std::string, std::string> expected = {{"Shared", "kept"}, {"INTERNAL FLAG", "EXISTS!"}};
  for (const auto& f : expectFiles) {
    std::ifstream in(f);
    std::string line;
    while (std::getline(in, line)) expected[db::KeyPart(line)] = db::ValuePart(line);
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
  auto left = host::List(db::TemporaryDirectory());
  ASSERT_TRUE(left);
  for (const auto& e : *left) EXPECT_EQ(e.name.find("DSP."), std::string::npos) << e.name;
}

TEST_F(ConcurrencyTest, WriterKilledAtAnyStepOfARewriteLosesNoEntry) {
  const std::string qor = BinDir() + "/qor";
  for (const char* step : {"rewrite-renamed", "rewrite-copying", "rewrite-copied", "rewrite-written"}) {
    SCOPED_TRACE(step);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
    prefix.Write(bank, text);
    // The dying writer gives Key5 a longer value, which takes a rewrite.
    pid_t dying = Spawn({qor, "db", "set", bank, "Key5", "a-much-longer-value"}, {std::string("QOR_TEST_FAULT=") + step});
    ASSERT_EQ(WaitExit(dying), 86);
    // The next writer finds the swap file, waits out the (shortened) time-out and recovers.
    pid_t next = Spawn({qor, "db", "set", bank, "Key7", "another-longer-value"}, {"QOR_SWAP_TIMEOUT_MS=100"});
    ASSERT_EQ(WaitExit(next), 0);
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

}  // namespace
}  // namespace qor::test
