// Two computers on one machine sharing a cluster folder, each running the built oska and qorc.
//  1. Upload A -> B through oska, from dropping the request until the file is complete at its
//     target, against `cp` of the same file in the same run (ratio; target 1.3x), with the
//     services checking what they copy (XXH3 while sending, once more before the file takes
//     its name; target 1.2x) and, beside it, without (QOR_TRANSFER_VERIFY=0).
//  2. Console texts A -> B: latency from queueing on A to delivery into KELO's interface file
//     on B (median, p99), one text at a time, taking turns with the same texts delivered on A
//     itself; then a burst for texts per second each way.
// Options: --upload-mb N (default 256; KELO_BENCH_UPLOAD_MB as well; 0 leaves the upload out),
//          --texts N (default 2000; the p99 is then the 20th slowest),
//          --poll-ms N (default 2, given to the services).
#include "../ConsoleTexts.h"
#include "setup/ComputerSetup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using namespace qor::bench;
using qor::setup::ComputerSetup;

namespace {

std::string g_bin;

pid_t Spawn(const std::string& prefix, const std::vector<std::string>& args, const std::string& out = "/dev/null",
            const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e, name = v.substr(0, v.find('='));
    if (name != "QOR_PREFIX" && name != "QOR" && name != "TEMP" && name != "TMP" && name != "QOR_PROGRAM_DIR" &&
        name != "QOR_TRANSFER_VERIFY")
      env.push_back(v);
  }
  if (!prefix.empty()) env.push_back("QOR_PREFIX=" + prefix);
  const std::string exe = args[0][0] == '/' ? args[0] : g_bin + "/" + args[0];
  std::vector<char*> argv{const_cast<char*>(exe.c_str())}, envp;
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int Wait(pid_t pid) {
  int st = 0;
  if (pid <= 0 || waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Host path of a Windows path on a computer: its prefix's drive_c for C:.
std::string OnC(const std::string& prefix, std::string win) {
  std::replace(win.begin(), win.end(), '\\', '/');
  return prefix + "/drive_c" + win.substr(2);
}

long long SizeOf(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

int main(int argc, char** argv) {
  long long uploadMb = 256;
  int texts = 2000, pollMs = 2;
  if (const char* e = std::getenv("KELO_BENCH_UPLOAD_MB")) uploadMb = std::atoll(e);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--upload-mb")) uploadMb = std::atoll(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--texts")) texts = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--poll-ms")) pollMs = std::atoi(argv[i + 1]);
  }
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  g_bin = fs::path(self).parent_path();

  std::string tmpl = (fs::temp_directory_path() / "kelo-bench-cluster-XXXXXX").string();
  const std::string root = ::mkdtemp(tmpl.data());
  const std::string a = root + "/a", b = root + "/b", share = root + "/share";
  if (Wait(Spawn(a, {"qor", "init", "--id", "A", "--cluster", share})) != 0 ||
      Wait(Spawn(b, {"qor", "init", "--id", "B", "--cluster", share})) != 0) {
    std::cerr << "qor init failed\n";
    return 1;
  }
  const std::string poll = std::to_string(pollMs);
  std::vector<pid_t> daemons = {Spawn(a, {"qorc", "--poll-ms", poll}), Spawn(b, {"qorc", "--poll-ms", poll})};
  std::vector<pid_t> services;
  auto startServices = [&](bool verify) {
    for (pid_t p : services) {
      ::kill(p, SIGTERM);
      Wait(p);
    }
    const std::vector<std::string> env = {std::string("QOR_TRANSFER_VERIFY=") + (verify ? "1" : "0")};
    services = {Spawn(a, {"oska", "--poll-ms", poll}, "/dev/null", env), Spawn(b, {"oska", "--poll-ms", poll}, "/dev/null", env)};
  };
  int status = 0;

  // --- upload
  const std::string src = OnC(a, "C:\\data\\big.bin");
  fs::create_directories(fs::path(src).parent_path());
  fs::create_directories(OnC(b, "C:\\in"));
  {
    std::ofstream out(src, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (long long i = 0; i < uploadMb; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const long long size = SizeOf(src);
  const std::string cpTarget = OnC(b, "C:\\in\\cp.bin"), target = OnC(b, "C:\\in\\big.bin");
  const std::string comm = OnC(a, ComputerSetup::kMessagingDir);
  std::vector<double> cpTimes, oskaTimes;
  const std::string req = "--- Entry by CFP Default on 12-12-2026 21:00:00.5\r\nToName B\r\n"
                          "FromFileLoc \"KELO interface\"\r\nfteAction Copy\r\n"
                          "FromPath C:\\data\\big.bin\r\nToPath C:\\in\\big.bin\r\n\r\n\r\n";
  auto timeCp = [&] {
    fs::remove(cpTarget);
    // Each copy starts without dirty pages of the one before waiting for write-back.
    ::sync();
    const auto t0 = Clock::now();
    if (Wait(Spawn("", {"/bin/cp", src, cpTarget})) != 0) status = 1;
    cpTimes.push_back(Seconds(t0, Clock::now()));
  };
  auto timeOska = [&] {
    fs::remove(target);
    std::ofstream(comm + "/.req", std::ios::binary) << req;
    ::sync();
    const auto t0 = Clock::now();
    fs::rename(comm + "/.req", comm + "/1");
    // The target appears by a rename, so once it is there it is complete.
    if (!WaitUntil([&] { return SizeOf(target) == size; }, 300)) {
      std::cerr << "upload never completed\n";
      status = 1;
      return;
    }
    oskaTimes.push_back(Seconds(t0, Clock::now()));
  };
  // The disk is shared and write-back is bursty: alternate the order and take medians.
  const int rounds = uploadMb > 512 ? 3 : 5;
  double verifiedRatio = 0;
  // --upload-mb 0 leaves the upload out; the services run all the same, as they would beside
  // the consoles.
  if (uploadMb <= 0) startServices(true);
  for (bool verify : {true, false}) {
  if (uploadMb <= 0) break;
  startServices(verify);
  cpTimes.clear();
  oskaTimes.clear();
  for (int round = 0; round < rounds && status == 0; ++round) {
    if (round % 2) {
      timeOska();
      timeCp();
    } else {
      timeCp();
      timeOska();
    }
  }
  std::sort(cpTimes.begin(), cpTimes.end());
  std::sort(oskaTimes.begin(), oskaTimes.end());
  if (!oskaTimes.empty() && !cpTimes.empty()) {
    // The minimum is the copy's own cost; the median shows what the shared disk made of it.
    const double cpMed = cpTimes[cpTimes.size() / 2], upMed = oskaTimes[oskaTimes.size() / 2];
    std::printf("upload %lld MiB A->B, %s, %zu rounds: oska min %.3f s / median %.3f s, cp min %.3f s / median %.3f s\n",
                uploadMb, verify ? "verified" : "not verified", oskaTimes.size(), oskaTimes.front(), upMed,
                cpTimes.front(), cpMed);
    std::printf("  ratio to cp: %.2fx by minimum, %.2fx by median (target %s)\n", oskaTimes.front() / cpTimes.front(),
                upMed / cpMed, verify ? "1.20x" : "1.30x");
    if (verify) verifiedRatio = upMed / cpMed;
    else std::printf("  median ratio to cp, verified beside not verified: %.2fx / %.2fx\n", verifiedRatio, upMed / cpMed);
  }
  }
  fs::remove(src);
  fs::remove(target);
  fs::remove(cpTarget);

  // --- console texts
  // The console delivers only to a program whose queue its computer's FileLoc names, as a
  // running Kelodesk names its own; none runs here, so the bench names it on both computers.
  const char* keloQueue = "C:\\QOR\\KELO\\KELO.interface.POF";
  for (const std::string& computer : {a, b}) {
    fs::create_directories(OnC(computer, "C:\\QOR\\KELO"));
    if (Wait(Spawn(computer, {"qor", "db", "set", "C:\\FileLoc", "KELO interface", keloQueue})) != 0) {
      std::cerr << "qor db set FileLoc failed\n";
      status = 1;
    }
  }
  const std::string inputA = OnC(a, ComputerSetup::kConsoleInput);
  const auto [local, remote] = MeasureTexts(inputA, {OnC(a, keloQueue), "A"}, {OnC(b, keloQueue), "B"}, texts);
  if (remote.median > 0 && local.median > 0) {
    std::printf("console %d texts each way, taking turns, services polling every %d ms:\n", texts, pollMs);
    std::printf("  A->A (baseline): median %.2f ms, p99 %.2f ms, burst %.0f texts/s\n", local.median * 1e3,
                local.p99 * 1e3, local.perSecond);
    std::printf("  A->B:            median %.2f ms, p99 %.2f ms, burst %.0f texts/s\n", remote.median * 1e3,
                remote.p99 * 1e3, remote.perSecond);
    std::printf("  ratio A->B / A->A: median %.2fx, p99 %.2fx, texts/s %.2fx\n", remote.median / local.median,
                remote.p99 / local.p99, local.perSecond > 0 ? remote.perSecond / local.perSecond : 0.0);
  } else {
    status = 1;
  }

  daemons.insert(daemons.end(), services.begin(), services.end());
  for (pid_t p : daemons) {
    if (p > 0) ::kill(p, SIGTERM);
    Wait(p);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return status;
}
