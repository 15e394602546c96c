// Two computers on one machine, once on a local share folder and once on the same share exported
// over SSH on 127.0.0.1 and mounted per computer with sshfs and its default options, in one run:
//  1. a console text A -> B, from `qor send-console` on A until B's console shows it (median);
//  2. a 64 MiB upload A -> B with `qor transfer upload ... --wait`, against `cp` of the same file
//     onto the share as A mounts it (median of three each);
//  3. choosing B in a remote browser of A until its first drive list is there (median).
// Targets on the two mounts: the text within 3 poll intervals plus the local figure, the upload
// within 3x the `cp`, the first drive list within 2 s. Each share runs in a process of its own
// (the browsing side makes this process a computer's KELO, once). Skipped, with the reason,
// where /dev/fuse, sshfs or sshd is missing. Options: --poll-ms N (default 100, given to the
// consoles and transfer services), --upload-mb N (default 64; 0 leaves the upload out).
#include "support/BrowsingCluster.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qor;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Waits without the tests' deadline: a slow path is what is measured, up to a minute.
bool Until(const std::function<bool()>& cond, double seconds = 60) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> own = args;
  for (auto& a : own) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// One share: prints "name value" lines (milliseconds), or "skip reason".
int MeasureOne(bool overSsh, const std::string& pollMs, long long uploadMb) {
  if (overSsh) ::setenv("KELO_TEST_SHARE_ON_SSHFS", "1", 1);
  else ::unsetenv("KELO_TEST_SHARE_ON_SSHFS");
  test::BrowsingCluster c(overSsh ? "nbssh" : "nblocal");
  if (!c.shared.skipReason().empty()) {
    std::printf("skip %s\n", c.shared.skipReason().c_str());
    return 0;
  }
  if (!c.Init() || !c.StartConsoles(pollMs) || !c.StartTransfers(pollMs) || !c.StartServer()) {
    std::fprintf(stderr, "the two computers did not start\n%s", test::ReadHostFile(c.logs + "/init-b").c_str());
    return 1;
  }
  // 1. Texts, one at a time.
  const std::string logB = c.logs + "/qorc-b";
  std::vector<double> texts;
  for (int i = 1; i <= 7; ++i) {
    const std::string text = "User: latency " + std::to_string(i);
    const auto t0 = Clock::now();
    if (test::RunOn(c.a, {"qor", "send-console", "B", text}, c.logs + "/send") != 0) return 1;
    if (!Until([&] { return test::ReadHostFile(logB).find(text) != std::string::npos; })) {
      std::fprintf(stderr, "text %d did not arrive within a minute\n", i);
      return 1;
    }
    texts.push_back(Ms(t0, Clock::now()));
  }
  std::printf("text %.1f\n", Median(texts));
  std::fprintf(stderr, "%s texts (ms):", overSsh ? "sshfs" : "local");
  for (double t : texts) std::fprintf(stderr, " %.0f", t);
  std::fprintf(stderr, "\n");

  // 2. The upload against cp onto the share.
  if (uploadMb > 0) {
    const std::string from = c.a.Host("C:\\data\\big.bin");
    std::filesystem::create_directories(std::filesystem::path(from).parent_path());
    {
      std::ofstream out(from, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (long long m = 0; m < uploadMb; ++m) {
        for (std::size_t k = 0; k < block.size(); k += 64) block[k] = static_cast<char>(m + k);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    std::filesystem::create_directories(c.b.Host("C:\\in"));
    std::vector<double> uploads, copies;
    for (int round = 0; round < 3; ++round) {
      const std::string onShare = c.share + "/cp-" + std::to_string(round) + ".bin";
      auto t0 = Clock::now();
      if (RunProgram({"cp", from, onShare}) != 0) return 1;
      copies.push_back(Ms(t0, Clock::now()));
      std::filesystem::remove(onShare);
      const std::string to = "C:\\in\\big" + std::to_string(round) + ".bin";
      t0 = Clock::now();
      const int rc = test::RunOn(c.a, {"qor", "transfer", "upload", "KELO", "B", "C:\\data\\big.bin", to, "1", "--wait"},
                                 c.logs + "/upload");
      uploads.push_back(Ms(t0, Clock::now()));
      if (rc != 0 || std::filesystem::file_size(c.b.Host(to)) != static_cast<std::uintmax_t>(uploadMb) << 20) {
        std::fprintf(stderr, "upload failed: %s\n", test::ReadHostFile(c.logs + "/upload").c_str());
        return 1;
      }
      std::filesystem::remove(c.b.Host(to));
    }
    std::printf("upload %.1f\ncp %.1f\n", Median(uploads), Median(copies));
  }

  // 3. The first drive list of a remote browser (this process is A's KELO from here on).
  test::KeloSide a(c.a);
  std::vector<double> drives;
  for (int round = 0; round < 3; ++round) {
    auto* r = a.windows.NewRemote();
    const auto t0 = Clock::now();
    r->ChooseNode("B");
    if (!Until([&] {
          a.loop.Tick();
          return !r->AnyWaiting() && !r->Drives().empty();
        })) {
      std::fprintf(stderr, "no drive list within a minute\n%s", c.ServerLog().c_str());
      return 1;
    }
    drives.push_back(Ms(t0, Clock::now()));
  }
  std::printf("drives %.1f\n", Median(drives));
  return 0;
}

// Runs this program for one share and reads its figures.
std::map<std::string, double> Child(const char* self, bool overSsh, const std::string& pollMs, long long uploadMb,
                                    std::string& skip) {
  std::map<std::string, double> out;
  const std::string file = std::filesystem::temp_directory_path() / ("kelo-netbench-" + std::to_string(::getpid()));
  const std::string cmd[] = {self, overSsh ? "--one-ssh" : "--one-local", "--poll-ms", pollMs, "--upload-mb",
                             std::to_string(uploadMb)};
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(file.c_str(), "w", stdout)) _exit(127);
    std::vector<char*> argv;
    for (const auto& s : cmd) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    ::execv(self, argv.data());
    _exit(127);
  }
  int st = 0;
  if (pid < 0 || ::waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::filesystem::remove(file);
    return {};
  }
  std::ifstream in(file);
  for (std::string name; in >> name;) {
    if (name == "skip") {
      std::getline(in, skip);
      continue;
    }
    double v = 0;
    in >> v;
    out[name] = v;
  }
  std::filesystem::remove(file);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pollMs = "100";
  long long uploadMb = 64;
  bool one = false, ssh = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--poll-ms" && i + 1 < argc) pollMs = argv[++i];
    else if (a == "--upload-mb" && i + 1 < argc) uploadMb = std::atoll(argv[++i]);
    else if (a == "--one-ssh" || a == "--one-local") {
      one = true;
      ssh = a == "--one-ssh";
    }
  }
  if (one) return MeasureOne(ssh, pollMs, uploadMb);

  std::string skipLocal, skipSsh;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const auto local = Child(self.c_str(), false, pollMs, uploadMb, skipLocal);
  if (local.empty()) {
    std::fprintf(stderr, "the local share could not be measured\n");
    return 1;
  }
  const auto net = Child(self.c_str(), true, pollMs, uploadMb, skipSsh);
  if (!skipSsh.empty()) {
    std::printf("skipped: %s\n", skipSsh.c_str());
    return 0;
  }
  if (net.empty()) {
    std::fprintf(stderr, "the share over SSH could not be measured\n");
    return 1;
  }
  const double poll = std::atof(pollMs.c_str());
  auto at = [](const std::map<std::string, double>& m, const char* k) {
    const auto it = m.find(k);
    return it == m.end() ? -1.0 : it->second;
  };
  std::printf("poll interval %s ms, median figures, local share | two sshfs mounts\n", pollMs.c_str());
  std::printf("console text A->B: %.0f ms | %.0f ms (%.1fx local; target <= 3x poll + local = %.0f ms)\n",
              at(local, "text"), at(net, "text"), at(net, "text") / at(local, "text"), 3 * poll + at(local, "text"));
  if (uploadMb > 0)
    std::printf("%lld MiB upload --wait: %.2f s | %.2f s; cp onto the share %.2f s | %.2f s "
                "(sshfs: %.2fx its cp; target <= 3x)\n",
                uploadMb, at(local, "upload") / 1000, at(net, "upload") / 1000, at(local, "cp") / 1000,
                at(net, "cp") / 1000, at(net, "upload") / at(net, "cp"));
  std::printf("first drive list: %.0f ms | %.0f ms (target <= 2000 ms)\n", at(local, "drives"), at(net, "drives"));
  return 0;
}
