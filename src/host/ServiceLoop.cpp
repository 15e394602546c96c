/*
 * Runs the loop of the programs without windows. Parse turns the command line into ServiceOptions,
 * and InstallSignalHandlers makes SIGTERM and SIGINT set one shared flag. Run then calls a step
 * function again and again, sleeping between calls through Pause or a ChangeWatcher, until that
 * flag is set. RunPolling builds the step from a poll function and picks each pause from the
 * options and the watcher. The flag is the only state, and the handlers must be installed before
 * Run for a signal to stop the loop rather than end the process.
 */
#include "host/ServiceLoop.h"

#include "host/ChangeWatcher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qor::host {
namespace {

// Set by the handler and by RequestStop, and read by every loop check; a volatile sig_atomic_t is
// what a signal handler may write.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int) { g_stop = 1; }

// A signal that lands between the check of the flag and the start of a sleep does not cut
// that sleep short; sleeping in slices bounds how late it is noticed.
constexpr int kSliceMs = 200;

bool ParseMs(const char* text, int& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // Rejects trailing text, overflow and values outside 1 to 60000: "250ms" fails at the end check,
  // "0" at the lower bound.
  if (errno != 0 || *end != '\0' || v < 1 || v > 60000) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

ServiceOptions ServiceLoop::Parse(int argc, char** argv) {
  ServiceOptions o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--once") == 0) {
      o.once = true;
    } else if (std::strcmp(a, "--verbose") == 0 || std::strcmp(a, "-v") == 0) {
      o.verbose = true;
    } else if (std::strcmp(a, "--minimized") == 0) {
      // Asked for by a program that starts a family member minimized; a service has no window.
    } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      o.help = true;
    } else if (std::strcmp(a, "--poll-ms") == 0 || std::strncmp(a, "--poll-ms=", 10) == 0) {
      // a[9] is '=' only in the joined form ("--poll-ms=500" gives "500"); the bare form takes and
      // consumes the next argument, or gives nullptr at the end of argv, which ParseMs refuses.
      const char* v = a[9] == '=' ? a + 10 : (i + 1 < argc ? argv[++i] : nullptr);
      if (!ParseMs(v, o.pollMs)) {
        o.error = "--poll-ms needs a number of milliseconds from 1 to 60000";
        return o;
      }
    } else {
      o.error = std::string("unknown option '") + a + "'";
      return o;
    }
  }
  return o;
}

std::string ServiceLoop::Usage(const std::string& program) {
  return "usage: " + program + " [--once] [--poll-ms MS] [--verbose]\n"
         "  --once        handle everything pending, then exit\n"
         "  --poll-ms MS  pause between idle polls (default 20; at least 250 while every\n"
         "                change of what the program reads is reported to it)\n"
         "  --verbose     mirror the log to stderr\n"
         "Stops cleanly on SIGTERM or SIGINT. The computer is $QOR_PREFIX (default ~/.qor).\n";
}

void ServiceLoop::InstallSignalHandlers() {
  struct sigaction sa{};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal cuts the pause short
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool ServiceLoop::StopRequested() { return g_stop != 0; }
void ServiceLoop::RequestStop() { g_stop = 1; }
void ServiceLoop::ResetStop() { g_stop = 0; }

void ServiceLoop::Pause(int ms) {
  // Rechecks the flag before every slice; 450 ms, for example, sleeps 200, then 200, then 50.
  for (int left = ms; left > 0 && !StopRequested(); left -= kSliceMs) {
    const int slice = left < kSliceMs ? left : kSliceMs;
    timespec ts{slice / 1000, static_cast<long>(slice % 1000) * 1000000L};
    nanosleep(&ts, nullptr);  // returns early when a signal arrives
  }
}

void ServiceLoop::Run(const std::function<int()>& step, ChangeWatcher* wake) {
  while (!StopRequested()) {
    const int pause = step();
    if (pause < 0) return;
    if (pause > 0) {
      if (wake) wake->Wait(pause);
      else Pause(pause);
    }
  }
}

void ServiceLoop::RunPolling(const ServiceOptions& options, const std::function<int()>& poll, ChangeWatcher* wake,
                             const std::function<bool()>& lookAgain) {
  if (options.once) {
    // With once, a poll that took items asks for the next call at once (0), and an idle poll ends
    // Run (-1), so everything pending is drained without any pause.
    Run([&] { return poll() > 0 ? 0 : -1; });
    return;
  }
  Run([&] {
    if (poll() > 0) return 0;
    // The long pause applies only when the watcher reports every change and lookAgain, if given,
    // returns false; pollMs 20 then gives 250, while pollMs 1000 stays 1000.
    const bool told = wake && wake->SeesEveryChange() && !(lookAgain && lookAgain());
    return told ? std::max(options.pollMs, kWatchedIdleMs) : options.pollMs;
  }, wake);
}

}  // namespace qor::host
