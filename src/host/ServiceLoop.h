#pragma once
// The run loop of a program without windows (the console, the transfer service, the desktop
// program serving without a display): a stop request from SIGTERM or SIGINT, and pauses that
// such a request cuts short. The signal handlers only set a flag; the loop notices it between
// steps and within a fifth of a second during a pause.
//
// Threading: the stop flag is the one piece of state; it is async-signal safe and may be read
// and set from any thread. Run itself belongs to the thread that calls it (the main thread).
#include <functional>
#include <string>

namespace qor::host {

class ChangeWatcher;

// Command-line options of the polling services (qorc, oska).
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

  static void InstallSignalHandlers();
  static bool StopRequested();
  static void RequestStop();  // as a signal would
  // Forgets a stop request: a fresh process (tests).
  static void ResetStop();

  // Calls step until a stop is requested or step returns a negative number; after each call
  // pauses for the milliseconds step returned (0: none), or until a file the watcher watches
  // changes.
  static void Run(const std::function<int()>& step, ChangeWatcher* wake = nullptr);
  // The services' polling: poll() handles what is pending and returns how many items it took.
  // With once, polls until a poll takes nothing; otherwise until a stop is requested, pausing
  // options.pollMs after an idle poll (cut short by a change the watcher sees). While the
  // watcher sees every change of what a poll reads, and lookAgain() (when given) says nothing
  // waits that a poll must look at unasked, an idle poll only guards against the unforeseen and
  // the pause lasts kWatchedIdleMs: polling every few milliseconds for nothing costs a machine
  // a tenth of a processor per service, which the programs that have work wait for.
  static constexpr int kWatchedIdleMs = 250;
  static void RunPolling(const ServiceOptions& options, const std::function<int()>& poll, ChangeWatcher* wake = nullptr,
                         const std::function<bool()>& lookAgain = {});
  // Sleeps ms milliseconds, or less when a stop is requested meanwhile.
  static void Pause(int ms);
};

}  // namespace qor::host
