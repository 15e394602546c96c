#pragma once
// The STATUS registry: the databank the family's programs share on a computer to record which
// of them are installed and running, plus the family-wide "Local ID" and "Pulse" settings.
// Operations never throw and report nothing; a failed read counts as an empty value.
//
// Threads: every operation may be called from any thread; the module's state (StatusState.h)
// is locked. The size check may wait minutes for Mender: call LocateStatus (start-up does) on
// the thread that may wait, before other threads ask for STATUS.
#include <string>

namespace qor::status {

// The maintenance program that repairs an oversized STATUS databank.
inline constexpr const char* kMender = "Mender";
// Window state for a program that opens minimized without taking the focus.
inline constexpr int kMinimizedNoFocus = 6;
// Size check: kRepairSize bytes or more starts the repair; the wait ends at kRepairedSize or less.
inline constexpr long long kRepairSize = 30721;
inline constexpr long long kRepairedSize = 51199;
// Longest wait for Mender (seconds); QOR_MENDER_WAIT_SECONDS overrides it (tests).
inline constexpr double kMenderWaitSeconds = 10 * 60;
// Longest wait in EnsureAppRunning for the started program to register (seconds).
inline constexpr double kStartWaitSeconds = 10 * 60;
// RegisterApp gives up after this many attempts that do not read back "Yes".
inline constexpr int kRegisterAttempts = 5;

// Finds the STATUS databank (FileLoc "STATUS", default tempdir + "\STATUS") and runs the size
// check, waiting for Mender when the databank has grown too big.
void LocateStatus();
// Full path of the STATUS databank, locating it first.
std::string StatusPath();

// Marks app running with its last login date, time and executable path.
void RegisterApp(const std::string& app);
// Marks app not running.
void UnregisterApp(const std::string& app);
// Writes app + " " + name = value.
void SetAppInfo(const std::string& app, const std::string& name, const std::string& value);
// app + " path" is not blank.
bool IsAppInstalled(const std::string& app);
// app + " running" is "YES" after trimming and upper-casing.
bool IsAppRunning(const std::string& app);
// This computer's address ("Local ID"); cached for the run while the cache is on and not empty.
std::string LocalId();
// Switches the local ID cache (off at load).
void SetLocalIdCache(bool on);
// Polling interval in milliseconds ("Pulse"); writes "1000" when missing or zero.
int Pulse();

// Starts the program recorded under app + " path" without waiting for it.
void StartApp(const std::string& app, int windowState);
// Starts app unless it is running or not installed, then waits until it reports running.
void EnsureAppRunning(const std::string& app, int windowState);

// Forgets the STATUS path, the local ID and its cache switch: a fresh process.
void ResetForTests();

}  // namespace qor::status
