/*
 * Reads and writes the shared STATUS databank, whose path is found once and stored under the
 * StatusState lock. LocateStatus resolves the path and, when the file has grown too large, starts
 * Mender and waits for the repair before returning. Every read and write goes through Path, which
 * runs LocateStatus on first use. The local ID is cached under the same lock, and Pulse turns a
 * stored text into a millisecond interval.
 */
#include "status/Status.h"

#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Numbers.h"
#include "host/Prefix.h"
#include "status/StatusState.h"
#include "status/StatusUi.h"
#include "status/Waits.h"

#include <chrono>
#include <climits>
#include <thread>
#include <unistd.h>

namespace qor::status {
namespace {

std::string Path() {
  {
    // The guard is released before LocateStatus, which takes the lock itself and may wait minutes
    // for Mender; the path is then read under a new guard.
    StatusState::Guard guard;
    if (!StatusState::Get().statusPath.empty()) return StatusState::Get().statusPath;
  }
  LocateStatus();
  StatusState::Guard guard;
  return StatusState::Get().statusPath;
}

std::string Read(const std::string& key) { return databank::Query(Path(), key); }

void Write(const std::string& key, const std::string& value) { (void)databank::Set(Path(), key, value); }

// Name of the running executable without directory and extension.
std::string ExecutableName() {
  std::string name = host::ExecutableHostPath();
  if (name.empty()) return host::ProgramName();
  // When there is no '/', rfind returns npos and npos + 1 wraps to 0, so the whole name is kept;
  // "/opt/qor/kelo.bin" becomes "kelo".
  name.erase(0, name.rfind('/') + 1);
  // A dot at position 0 is left alone, so ".x" keeps its whole name.
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

long long StatusSize(const std::string& path) {
  auto st = host::Stat(path);
  // A missing file or a directory counts as 0 bytes, so it never triggers the repair.
  return st && !st->isDir ? st->size : 0;
}

}  // namespace

void LocateStatus() {
  std::string path = databank::Query(databank::kFileLoc, "STATUS");
  // A blank locator entry gets a default under the temporary directory, written back so later runs
  // find the same file; databanks are initialised first when that directory is still unknown.
  if (host::Trim(path).empty()) {
    std::string temp = databank::TemporaryDirectory();
    if (temp.empty()) {
      databank::InitDatabanks();
      temp = databank::TemporaryDirectory();
    }
    path = temp + "\\STATUS";
    (void)databank::Set(databank::kFileLoc, "STATUS", path);
  }
  {
    StatusState::Guard guard;
    StatusState::Get().statusPath = path;
  }
  // Mender itself must not wait for the repair it is about to make.
  if (host::EqualsNoCase(host::ProgramName(), kMender)) return;
  // Without a recorded Mender path there is nothing to start, so the size check is skipped.
  if (!IsAppInstalled(kMender)) return;
  if (StatusSize(path) < kRepairSize) return;

  CurrentStatusUi().ShowWarning(
      "QOR STATUS subsystem",
      "The STATUS databank size has been determined to be too big (over 30k), which would otherwise cause this "
      "application to stop responding. \r\n\r\nThis application will now wait until the error is repaired and "
      "then resume loading.\r\n\r\nPress OK to begin.");
  const double deadline = host::MonotonicSeconds() + MenderWaitSeconds();
  // If Mender does not start before the deadline, the oversized file is used as it stands.
  if (!EnsureAppRunningUntil(kMender, kMinimizedNoFocus, deadline)) {
    cfp::LogCfp(std::string(kMender) + " did not start within the time-out; STATUS [" + path +
                "] is used as it is");
    return;
  }
  for (;;) {
    // Mender ends by rewriting its running key in place: a file of the same length, perhaps
    // within the clock tick of the version last read, so the cached answer cannot be trusted.
    std::string runningKey = std::string(kMender) + " running";
    databank::ForgetCached(runningKey);
    // The repair counts as done only when the file is small enough and Mender has also stopped
    // running.
    const bool repaired = StatusSize(path) <= kRepairedSize && !IsAppRunning(kMender);
    CurrentStatusUi().StatusChecked();
    if (repaired) return;
    if (host::MonotonicSeconds() >= deadline) {
      cfp::LogCfp("Gave up waiting for " + std::string(kMender) + " to repair STATUS [" + path + "] (" +
                  std::to_string(StatusSize(path)) + " bytes)");
      return;
    }
    WaitASecond(deadline);
  }
}

std::string StatusPath() { return Path(); }

void RegisterApp(const std::string& app) {
  // A STATUS databank that cannot be written must not keep the program from starting.
  for (int attempt = 1; attempt <= kRegisterAttempts; ++attempt) {
    Write(app + " running", "Yes");
    const host::LocalDateTime now = host::Now();
    Write(app + " last login date", host::DateText(now));
    Write(app + " last login time", host::TimeText(now));
    Write(app + " path", host::ProgramDir() + "\\" + ExecutableName() + ".EXE");
    // Success means the running key reads back as "YES" after trimming and upper-casing.
    if (host::Upper(host::Trim(Read(app + " running"))) == "YES") return;
    if (attempt < kRegisterAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  cfp::LogCfp("Could not register " + app + " in STATUS [" + Path() + "]");
}

void UnregisterApp(const std::string& app) { Write(app + " running", "No"); }

void SetAppInfo(const std::string& app, const std::string& name, const std::string& value) {
  Write(app + " " + name, value);
}

bool IsAppInstalled(const std::string& app) { return !host::Trim(Read(app + " path")).empty(); }

bool IsAppRunning(const std::string& app) {
  return host::Upper(host::Trim(Read(app + " running"))) == "YES";
}

std::string LocalId() {
  {
    StatusState::Guard guard;
    const StatusState& s = StatusState::Get();
    // An empty ID is never served from the cache, so it is read again on every call.
    if (s.localIdCache && !s.localId.empty()) return s.localId;
  }
  std::string id = Read("Local ID");
  StatusState::Guard guard;
  StatusState::Get().localId = id;
  return id;
}

void SetLocalIdCache(bool on) {
  StatusState::Guard guard;
  StatusState::Get().localIdCache = on;
}

int Pulse() {
  const double value = host::LeadingNumber(Read("Pulse"));
  // A missing, non-numeric or zero value writes "1000" back and uses it.
  if (value == 0) {
    Write("Pulse", "1000");
    return 1000;
  }
  const long long ms = host::RoundHalfEven(value);
  // A timer cannot run at an interval below a millisecond; such a value is not a setting.
  if (ms < 1 || ms > INT_MAX) return 1000;
  return static_cast<int>(ms);
}

void ResetForTests() {
  StatusState::Guard guard;
  StatusState::Get().Reset();
}

}  // namespace qor::status
