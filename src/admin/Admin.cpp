/*
 * Entry point of the qor command-line tool. Main moves leading --io-log and --cfp-log flags into
 * an Invocation and keeps the rest as args. It then sends the first arg to one Run handler.
 * Commands that reach other programs or computers are refused on an unset computer unless help is
 * asked for. UsageError and ListingOptions are helpers for the handlers, giving exit status 2 for
 * bad usage.
 */
#include "admin/Commands.h"

#include "host/Clock.h"
#include "host/Environment.h"
#include "setup/ComputerSetup.h"

#include <cstring>
#include <iostream>

namespace {

const char* kUsage =
    "usage: qor [--io-log] [--cfp-log] COMMAND ...\n"
    "  db ...                 databank commands (qor db --help)\n"
    "  path WINPATH           the host path a Windows path maps to\n"
    "  cfp write|read|delete-top PATH\n"
    "  status register|unregister|running|installed APP | info APP NAME VALUE | local-id | pulse\n"
    "  url URL                protocol, computer and path of a qor URL\n"
    "  send-console TO TEXT   a console text from this computer\n"
    "  receive APP            the next message for APP\n"
    "  transfer upload|download|delete ... [--wait [--timeout S]] [--if-exists WHAT]\n"
    "                         asks the transfer service for a copy or a deletion (qor transfer --help)\n"
    "  init [--id ADDRESS] [--cluster HOSTDIR] [--drive L=HOSTDIR]...\n"
    "  nodes [--json]         the computers of the cluster, online or offline, since when, their keys\n"
    "  nodes pin COMPUTER     believe the key the computer's node publishes now (after it made a new one)\n"
    "  jobs [--json]          the transfer jobs of this computer and how they stand\n"
    "The computer is $QOR_PREFIX (default ~/.qor).\n";

}  // namespace

namespace qor::admin {

int UsageError(const std::string& message) {
  std::cerr << "qor: " << message << "\n(qor --help shows the commands)\n";
  return 2;
}

// Accepts only --json and --help/-h after the subcommand. It returns 0 after printing help, 2 for
// any other argument, and -1 when the caller should go on. json is only ever set, never cleared.
// For example, "nodes --json" sets json and returns -1.
int ListingOptions(const Invocation& inv, const std::string& usage, const std::string& help, bool& json) {
  const auto& a = inv.args;
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--json") {
      json = true;
    } else if (a[i] == "--help" || a[i] == "-h") {
      std::cout << usage << "\n" << help;
      return 0;
    } else {
      return UsageError(usage);
    }
  }
  return -1;
}

std::string DateTimeText(std::int64_t epochSeconds) {
  // Non-positive times give an empty text, e.g. 0 gives "".
  if (epochSeconds <= 0) return {};
  const host::LocalDateTime t = host::LocalTime(epochSeconds);
  return host::DateText(t) + " " + host::TimeText(t);
}

int Main(int argc, char** argv) {
  host::SetProgramName("QOR");
  Invocation inv;
  int i = 1;
  // Flags count only before the command: in "qor db --io-log" the flag is passed on to db as an
  // argument.
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--io-log") == 0) inv.ioLog = true;
    else if (std::strcmp(argv[i], "--cfp-log") == 0) inv.cfpLog = true;
    else break;
  }
  for (; i < argc; ++i) inv.args.emplace_back(argv[i]);
  // "qor --io-log" with nothing after it gets here and returns 2.
  if (inv.args.empty()) return UsageError("no command given");
  const std::string& cmd = inv.args[0];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kUsage;
    return 0;
  }
  // These talk to other programs and computers: on a computer that `qor init` has not set up
  // they would queue texts and requests that nothing ever reads.
  if (cmd == "send-console" || cmd == "receive" || cmd == "transfer" || cmd == "nodes" || cmd == "jobs") {
    // Help is checked in args[1], so "qor transfer --help" still works on a computer that is not
    // set up.
    const bool help = inv.args.size() > 1 && (inv.args[1] == "--help" || inv.args[1] == "-h");
    // An empty line means the computer is set up, so the command goes on.
    if (const std::string notSetUp = setup::ComputerSetup::NotSetUpLine("qor"); !help && !notSetUp.empty()) {
      std::cerr << notSetUp << "\n";
      return 1;
    }
  }
  if (cmd == "db") return RunDb(inv);
  if (cmd == "path") return RunPath(inv);
  if (cmd == "cfp") return RunCfp(inv);
  if (cmd == "status") return RunStatus(inv);
  if (cmd == "url") return RunUrl(inv);
  if (cmd == "send-console") return RunSendConsole(inv);
  if (cmd == "receive") return RunReceive(inv);
  if (cmd == "transfer") return RunTransfer(inv);
  if (cmd == "init") return RunInit(inv);
  if (cmd == "nodes") return RunNodes(inv);
  if (cmd == "jobs") return RunJobs(inv);
  return UsageError("unknown command '" + cmd + "'");
}

}  // namespace qor::admin
