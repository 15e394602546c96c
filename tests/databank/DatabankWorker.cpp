// Test helper: one program of the family hammering a shared databank with its own keys.
// Usage: databank_worker NAME ID OPERATIONS SEED EXPECTED_HOST_FILE
// Mixes appends, in-place updates, longer values (rewrites) and removals, then writes the
// entries it expects to survive, one key=value per line, to EXPECTED_HOST_FILE.
#include "databank/Databank.h"
#include "host/Environment.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  qor::host::SetProgramName("QOR");
  const std::string name = argv[1];
  const std::string id = argv[2];
  const int ops = std::atoi(argv[3]);
  std::mt19937 rng(static_cast<unsigned>(std::atoi(argv[4])));
  std::map<std::string, std::string> expected;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int i = 0; i < ops; ++i) {
    const std::string key = "W" + id + "K" + std::to_string(pick(12));
    auto it = expected.find(key);
    const std::string stamp = std::to_string(i);
    if (it == expected.end()) {
      const std::string v = "a" + stamp;
      (void)qor::databank::Set(name, key, v);  // appended
      expected[key] = v;
      continue;
    }
    switch (pick(4)) {
      case 0: {  // same length: in place
        std::string v = it->second;
        v[0] = v[0] == 'x' ? 'y' : 'x';
        (void)qor::databank::Set(name, key, v);
        it->second = v;
        break;
      }
      case 1: {  // shorter: in place, padded
        const std::string v = stamp.substr(0, 1);
        (void)qor::databank::Set(name, key, v);
        it->second = v;
        break;
      }
      case 2: {  // longer: rewritten
        const std::string v = it->second + "-longer-" + stamp;
        (void)qor::databank::Set(name, key, v);
        it->second = v;
        break;
      }
      default:
        (void)qor::databank::RemoveEntry(name, key);
        expected.erase(it);
    }
  }
  std::ofstream out(argv[5], std::ios::binary);
  for (const auto& [k, v] : expected) out << k << "=" << v << "\n";
  return out ? 0 : 1;
}
