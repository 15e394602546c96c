#pragma once
// The main() of a fuzz target when clang's libFuzzer is not linked in: a seeded random driver
// that mutates the target's corpus for a bounded time (argv[1] seconds, default 2; argv[2] the
// seed), so the same run can be repeated. A crash, a failed check or a hang shows as the
// process failing or being stopped by the test's time-out.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#ifndef KELO_LIBFUZZER
int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  std::vector<std::string> corpus;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(KELO_FUZZ_CORPUS, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    corpus.push_back(ss.str());
  }
  if (corpus.empty()) corpus.push_back("");
  // Bytes that the readers treat specially.
  const std::string special = std::string("\r\n=-- \0\t", 8);
  auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::string s = corpus[pick(corpus.size())];
    for (std::size_t m = 1 + pick(8); m > 0; --m) {
      switch (pick(6)) {
        case 0: if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8)); break;
        case 1: s.insert(pick(s.size() + 1), 1, special[pick(special.size())]); break;
        case 2: s.insert(pick(s.size() + 1), "---"); break;
        case 3: if (!s.empty()) s.erase(pick(s.size()), 1 + pick(16)); break;
        case 4: if (!s.empty()) { const std::size_t a = pick(s.size()); s.insert(pick(s.size() + 1), s.substr(a, 1 + pick(64))); } break;
        default: s.insert(pick(s.size() + 1), corpus[pick(corpus.size())].substr(0, 1 + pick(256))); break;
      }
    }
    if (s.size() > (1u << 16)) s.resize(1u << 16);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    if (pick(8) == 0 && corpus.size() < 256) corpus.push_back(s);  // grow the pool a little
    ++runs;
  }
  std::printf("%ld inputs in %.1f s\n", runs, seconds);
  return 0;
}
#endif
