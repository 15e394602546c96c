// Test helper: one program of the family writing a shared databank until it is done or killed.
// Usage: databank_stress_worker NAME ID SEED OPERATIONS JOURNAL_HOST_FILE
// Before each operation it appends "I key value" to the journal, after it "D key value" (done)
// or "F key value" (failed), so that the test knows which operations completed. Keys are its
// own (W<ID>K<n>), shared by all (SHARED<n>), or numbers of the shared serial list S (key "S?").
#include "databank/Databank.h"
#include "host/Environment.h"

#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  qor::host::SetProgramName("QOR");
  const std::string name = argv[1];
  const std::string id = argv[2];
  const std::string seed = argv[3];
  const int ops = std::atoi(argv[4]);
  const int journal = ::open(argv[5], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (journal < 0) return 2;
  std::mt19937 rng(static_cast<unsigned>(std::stoul(seed)));
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto note = [&](char kind, const std::string& key, const std::string& value) {
    const std::string line = std::string(1, kind) + " " + key + " " + value + "\n";
    return ::write(journal, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  };
  for (int i = 0; i < ops; ++i) {
    const std::string tag = id + "-" + seed + "-" + std::to_string(i);
    const int what = pick(10);
    std::string key, value;
    qor::host::Result r;
    if (what < 6) {  // own key: lengths vary, so appends, in-place writes and rewrites all happen
      key = "W" + id + "K" + std::to_string(pick(16));
      value = "v" + tag + std::string(static_cast<std::size_t>(pick(40)), 'x');
      if (!note('I', key, value)) return 3;
      r = qor::databank::Set(name, key, value);
    } else if (what < 8) {
      key = "W" + id + "K" + std::to_string(pick(16));
      if (!note('I', key, "")) return 3;
      r = qor::databank::RemoveEntry(name, key);
    } else if (what < 9) {
      key = "SHARED" + std::to_string(pick(3));
      value = "h" + tag;
      if (!note('I', key, value)) return 3;
      r = qor::databank::Set(name, key, value);
    } else {
      key = "S?";
      value = "s" + tag;
      if (!note('I', key, value)) return 3;
      r = qor::databank::AppendSerial(name, "S", value);
    }
    if (!note(r ? 'D' : 'F', key, value)) return 3;
  }
  return 0;
}
