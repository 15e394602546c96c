#pragma once
// The admin tool's command groups. Main parses the global options and dispatches.
#include <string>
#include <vector>

namespace qor::cli {

struct Invocation {
  bool ioLog = false;   // --io-log: databank I/O log on for this call, no rotation
  bool cfpLog = false;  // --cfp-log: interface-file log on for this call, no rotation
  std::vector<std::string> args;  // after the global options; args[0] is the command word
};

// The whole tool: returns its exit code.
int Main(int argc, char** argv);

// Prints "qor: " + message and the usage hint to stderr; returns the usage exit code 2.
int UsageError(const std::string& message);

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

}  // namespace qor::cli
