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
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kelo_fuzz {
// The input being tried, written to fuzz-crash-input in the working folder when a check fails
// or the target crashes, so the failure can be replayed (argv[1] = that file's path).
inline const std::string* current = nullptr;
inline void SaveAndDie(int sig) {
  if (current) {
    const int fd = ::open("fuzz-crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, current->data(), current->size());
      ::close(fd);
    }
    static const char note[] = "fuzz: the failing input is in ./fuzz-crash-input\n";
    (void)!::write(2, note, sizeof note - 1);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
}  // namespace kelo_fuzz

int main(int argc, char** argv) {
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE}) std::signal(sig, kelo_fuzz::SaveAndDie);
  // A file as the argument replays that one input.
  if (argc > 1 && std::filesystem::is_regular_file(argv[1])) {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    kelo_fuzz::current = &s;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    std::printf("replayed %zu bytes\n", s.size());
    return 0;
  }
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
    kelo_fuzz::current = &s;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    if (pick(8) == 0 && corpus.size() < 256) corpus.push_back(s);  // grow the pool a little
    ++runs;
  }
  std::printf("%ld inputs in %.1f s\n", runs, seconds);
  return 0;
}
#endif
