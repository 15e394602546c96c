#pragma once
// The admin tool's command groups. Main parses the global options and dispatches.
#include <cstdint>
#include <string>
#include <vector>

namespace qor::admin {

struct Invocation {
  bool ioLog = false;   // --io-log: databank I/O log on for this call, no rotation
  bool cfpLog = false;  // --cfp-log: interface-file log on for this call, no rotation
  std::vector<std::string> args;  // after the global options; args[0] is the command word
};

// The whole tool: returns its exit code.
int Main(int argc, char** argv);

// Prints "qor: " + message and the usage hint to stderr; returns the usage exit code 2.
int UsageError(const std::string& message);

// The options of a listing that takes only --json and --help: sets json and returns -1 to go on,
// or the exit code when the command ends here (0 once help is printed, 2 on a usage error).
int ListingOptions(const Invocation& inv, const std::string& usage, const std::string& help, bool& json);

// A time as the family writes dates and times ("" for none: 0 or less).
std::string DateTimeText(std::int64_t epochSeconds);

// A request that cannot be carried out: "qor: " + command + ": " + why on stderr; returns 1.
int Refuse(const std::string& command, const std::string& why);

int RunDb(const Invocation& inv);        // qor db ...
int RunPath(const Invocation& inv);      // qor path WINPATH
int RunCfp(const Invocation& inv);       // qor cfp ...
int RunStatus(const Invocation& inv);    // qor status ...
int RunUrl(const Invocation& inv);       // qor url URL
int RunSendConsole(const Invocation& inv);
int RunReceive(const Invocation& inv);
int RunTransfer(const Invocation& inv);
int RunInit(const Invocation& inv);      // qor init ...
int RunNodes(const Invocation& inv);     // qor nodes [--json]
int RunJobs(const Invocation& inv);      // qor jobs [--json]

// Exit code of qor transfer --wait when --timeout passed first.
inline constexpr int kTimedOutExit = 124;
// Follows a transfer job through its record until it ends or timeoutSeconds pass (negative: no
// limit): a bar redrawn in place on a terminal, plain lines otherwise. 0 once it arrived; 1
// with the reason on stderr when it failed, was skipped or cancelled; kTimedOutExit on time-out.
int FollowJob(const std::string& command, const std::string& jobId, double timeoutSeconds);

}  // namespace qor::admin
