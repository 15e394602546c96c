#pragma once
// The polling loop shared by the console and the transfer service: command-line options, the
// stop request from SIGTERM or SIGINT, and --once.
#include <functional>
#include <string>

namespace qor::companions {

struct ServiceOptions {
  bool once = false;     // handle everything pending, then exit
  int pollMs = 20;       // pause between polls that found nothing
  bool verbose = false;  // mirror the log to stderr
  bool help = false;
  std::string error;     // a usage error, empty when the options were fine
};

class ServiceLoop {
 public:
  static ServiceOptions Parse(int argc, char** argv);
  static std::string Usage(const std::string& program);
  // The handlers only set a flag; the loop notices it between polls.
  static void InstallSignalHandlers();
  static bool StopRequested();
  static void RequestStop();  // as a signal would (tests)
  static void ResetForTests();
  // poll() handles what is pending and returns how many items it took. With once, polls until
  // a poll takes nothing; otherwise until a stop is requested, pausing after an idle poll.
  static void Run(const ServiceOptions& options, const std::function<int()>& poll);
};

}  // namespace qor::companions
