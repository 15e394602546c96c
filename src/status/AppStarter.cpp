#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/Prefix.h"
#include "host/Process.h"
#include "status/Status.h"
#include "status/StatusUi.h"
#include "status/Waits.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qor::status {
namespace {

bool IsExecutableFile(const std::string& hostPath) {
  struct stat st{};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(hostPath.c_str(), X_OK) == 0;
}

}  // namespace

double MenderWaitSeconds() {
  if (const char* v = std::getenv("QOR_MENDER_WAIT_SECONDS")) {
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    if (end != v && s > 0) return s;
  }
  return kMenderWaitSeconds;
}

void WaitASecond(double deadline) {
  const double end = std::min(host::MonotonicSeconds() + 1.0, deadline);
  StatusUi& ui = CurrentStatusUi();
  while (host::MonotonicSeconds() < end) {
    ui.ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void StartApp(const std::string& app, int windowState) {
  std::string command(host::Trim(databank::Query(StatusPath(), app + " path")));
  if (command.size() >= 2 && command.front() == '"' && command.back() == '"')
    command = command.substr(1, command.size() - 2);
  if (command.empty()) return;
  // The recorded path is a Windows path on this computer; family programs record a ".EXE"
  // that exists only by name, and are found beside the running executable instead.
  std::string program = host::HostPath(command);
  bool family = false;
  if (program.empty() || !IsExecutableFile(program)) {
    program.clear();
    const std::string_view name = host::FileNamePart(command);
    if (name.size() > 4 && host::EqualsNoCase(name.substr(name.size() - 4), ".EXE")) {
      program = host::FamilyExecutable(name.substr(0, name.size() - 4));
      family = !program.empty();
    }
  } else {
    family = program.substr(0, program.rfind('/')) == host::ExecutableHostDir();
  }
  if (program.empty()) return;
  std::vector<std::string> args{program};
  if (family && windowState == kMinimizedNoFocus) args.emplace_back("--minimized");
  (void)host::StartDetached(args, false);
}

bool EnsureAppRunningUntil(const std::string& app, int windowState, double deadline) {
  (void)StatusPath();
  if (!IsAppInstalled(app)) return true;
  if (IsAppRunning(app)) return true;
  // A program that registers and ends again between two checks (Mender on a quick repair)
  // leaves its new login stamp behind; that counts as having run.
  const auto loginStamp = [&app] {
    return databank::Query(StatusPath(), app + " last login date") + " " + databank::Query(StatusPath(), app + " last login time");
  };
  const std::string before = loginStamp();
  StartApp(app, windowState);
  if (IsAppRunning(app)) return true;
  for (;;) {
    // The program may register within the same stamp the cache last saw.
    std::string key = app + " running";
    databank::ForgetCached(key);
    WaitASecond(deadline);
    if (IsAppRunning(app) || loginStamp() != before) return true;
    if (host::MonotonicSeconds() >= deadline) return false;
  }
}

void EnsureAppRunning(const std::string& app, int windowState) {
  if (!EnsureAppRunningUntil(app, windowState, host::MonotonicSeconds() + kStartWaitSeconds))
    cfp::LogCfp("Gave up waiting for " + app + " to start");
}

}  // namespace qor::status
