// qor jobs, and following one job for qor transfer --wait.
#include "admin/Commands.h"
#include "admin/Json.h"

#include "cluster/ClusterShare.h"
#include "host/Clock.h"
#include "host/Prefix.h"
#include "messaging/TransferProgress.h"
#include "status/Status.h"
#include "transfer/JobRecord.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace qor::admin {
namespace {

using State = transfer::JobRecord::State;

// With no computer the path is shown alone. Otherwise the two are joined with a colon, for example
// "B:C:\Docs\a.txt".
std::string Place(const std::string& computer, const std::string& path) {
  return computer.empty() ? path : computer + ":" + path;
}

int TerminalWidth() {
  winsize ws{};
  // Asks the terminal for its column count. A failed ioctl, or a width under 20, gives 80, so
  // BarLine's cut to width - 1 always keeps at least 19 characters.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
  return 80;
}

// "copying 45 %  90.0 MB of 200 MB  12.3 MB/s  8 s left": what a job is doing, in one line.
std::string ProgressText(const transfer::JobRecord* r, const messaging::RateMeter& rate) {
  // FollowJob passes null while no record for the job can be read.
  if (!r) return "waiting for the transfer service to take the request";
  std::string line = transfer::StateName(r->state);
  // Only copying and verifying get byte counts. Every other state is shown by its name alone.
  if (r->state != State::Copying && r->state != State::Verifying) return line;
  // When PercentDone gives no value the percent is left out; the bytes done are still shown.
  if (const auto p = messaging::PercentDone(r->bytesDone, r->bytesTotal)) line += " " + std::to_string(*p) + " %";
  line += "  " + messaging::BytesText(r->bytesDone);
  // A negative total stands for an unknown size, so only the bytes done are shown.
  if (r->bytesTotal >= 0) line += " of " + messaging::BytesText(r->bytesTotal);
  if (r->state == State::Copying) {
    // Speed and time left appear only while copying and once the meter yields a rate. Verifying
    // shows bytes only.
    if (const auto speed = rate.BytesPerSecond()) {
      line += "  " + messaging::SpeedText(*speed);
      if (const auto left = messaging::SecondsLeft(r->bytesDone, r->bytesTotal, speed))
        line += "  " + messaging::DurationText(*left) + " left";
    }
  }
  return line;
}

// The one-line bar on a terminal, redrawn in place: "[#####.......] " before the text, cut to the
// terminal's width.
std::string BarLine(const transfer::JobRecord* r, const messaging::RateMeter& rate, int width) {
  std::string text = ProgressText(r, rate);
  // With no record there is no percent, so no bar is drawn.
  const auto percent = r ? messaging::PercentDone(r->bytesDone, r->bytesTotal) : std::nullopt;
  // The bar keeps one width while the text beside it grows and shrinks; a narrow terminal
  // gets a shorter one, or none.
  const int cells = width >= 100 ? 24 : width >= 72 ? 12 : 0;
  if (percent && cells > 0) {
    // Example: 45 % of 24 cells gives 45 * 24 / 100 = 10 filled cells (integer division) and 14
    // dots. 100 % fills all 24.
    const int full = *percent * cells / 100;
    text = "[" + std::string(static_cast<std::size_t>(full), '#') + std::string(static_cast<std::size_t>(cells - full), '.') +
           "] " + text;
  }
  // Leaves the last column free, so the line stays on one row. Example: width 80 keeps at most 79
  // characters.
  if (static_cast<int>(text.size()) > width - 1) text.resize(static_cast<std::size_t>(width - 1));
  return text;
}

// Builds the line printed once a job has arrived. The action chooses the wording. A Delete,
// MakeFolder or Rename line ends with the place; a Move with an unknown total adds nothing more;
// every other case gets the byte count, plus time and speed when the times allow.
std::string DoneText(const transfer::JobRecord& r) {
  // A deletion names the target path as requested; finalPath is not consulted.
  if (r.action == "Delete") return "deleted " + Place(r.toComputer, r.toPath);
  // finalPath, when the record has one, is shown instead of the requested toPath.
  const std::string landed = Place(r.toComputer, r.finalPath.empty() ? r.toPath : r.finalPath);
  if (r.action == "MakeFolder") return "made folder " + landed;
  if (r.action == "Rename") return "renamed " + Place(r.fromComputer, r.fromPath) + " to " + landed;
  // A move whose total is unknown (negative) is reported without a byte count.
  if (r.action == "Move" && r.bytesTotal < 0) return "moved " + Place(r.fromComputer, r.fromPath) + " to " + landed;
  std::string line = std::string(r.action == "Move" ? "moved " + Place(r.fromComputer, r.fromPath) + " to " : "arrived ") +
                     landed + ": " +
                     messaging::BytesText(r.bytesDone);
  // Time and speed are added only when the end lies after the start. Example: 2500 ms gives "in
  // 2.5 s". 75.4 s gives DurationText(75), because 75.4 + 0.5 is cut to 75.
  if (r.endedMs > r.startedMs) {
    const double seconds = static_cast<double>(r.endedMs - r.startedMs) / 1000.0;
    char tenths[32];
    std::snprintf(tenths, sizeof tenths, "%.1f s", seconds);
    // A quick copy in tenths of a second; "0 s" would say nothing.
    line += " in " + (seconds < 10 ? std::string(tenths) : messaging::DurationText(static_cast<std::int64_t>(seconds + 0.5)));
    // seconds is above zero here because endedMs > startedMs, so the division is defined.
    if (r.bytesDone > 0) line += " (" + messaging::SpeedText(static_cast<double>(r.bytesDone) / seconds) + ")";
  }
  // The checksum is shown only when the record carries one.
  if (!r.checksum.empty()) line += ", verified (xxh3 " + r.checksum + ")";
  return line;
}

}  // namespace

// Polls the record every 200 ms. Each round reads the record, feeds the rate meter, ends on a
// settled state, draws progress and then checks the deadline. A job that settles in the round the
// time runs out is therefore still reported as done or failed. Both callers check that the job
// records are valid before calling this.
int FollowJob(const std::string& command, const std::string& jobId, double timeoutSeconds) {
  const transfer::JobRecords records(cluster::ClusterShare::Locate());
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  // Uses a monotonic clock. Example: timeout 30 read at 1000 s gives a deadline of 1030. A
  // negative timeout gives -1, which means no deadline.
  const double deadline = timeoutSeconds >= 0 ? host::MonotonicSeconds() + timeoutSeconds : -1;
  messaging::RateMeter rate;
  std::string shown;       // the line last printed (plain) or drawn (terminal)
  // The tenth of the way last logged in plain mode; it has no value while no percent is known.
  std::optional<int> shownTenth;
  bool drawn = false;
  const auto clearBar = [&] {
    // A carriage return, then clear to end of line, erases the bar so the final message starts on
    // an empty line. Does nothing when no bar is drawn.
    if (drawn) std::cout << "\r\x1b[K" << std::flush;
    drawn = false;
  };
  for (;;) {
    const std::optional<transfer::JobRecord> r = records.Read(jobId);
    // Only copying readings feed the meter, stamped with the record's own update time.
    if (r && r->state == State::Copying) rate.Add(r->bytesDone, r->updatedMs);
    // A settled job ends the loop. Arrived prints DoneText on stdout and exits 0. Every other
    // settled state prints its name, and any reason, on stderr and exits 1.
    if (r && r->Settled()) {
      clearBar();
      if (r->state == State::Arrived) {
        std::cout << host::Printable(DoneText(*r)) << "\n";
        return 0;
      }
      std::cerr << "qor: " << command << ": " << transfer::StateName(r->state)
                << (r->reason.empty() ? "" : ": " + host::Printable(r->reason)) << "\n";
      return 1;
    }
    if (terminal) {
      const std::string line = BarLine(r ? &*r : nullptr, rate, TerminalWidth());
      // The line is redrawn only when its text changed, or after clearBar, so an unchanged line is
      // not rewritten every 200 ms.
      if (line != shown || !drawn) {
        std::cout << "\r" << line << "\x1b[K" << std::flush;
        shown = line;
        drawn = true;
      }
    } else {
      // For a log: a line when the state changes and at every tenth of the way, not at every
      // reading.
      const std::string state = r ? transfer::StateName(r->state) : "waiting";
      const auto p = r ? messaging::PercentDone(r->bytesDone, r->bytesTotal) : std::nullopt;
      const std::optional<int> tenth = p ? std::optional<int>(*p / 10) : std::nullopt;
      // Example: readings of 23 % and 27 % are both tenth 2, so only the first prints. 31 % is
      // tenth 3 and prints again.
      if (state != shown || tenth != shownTenth) {
        std::cout << ProgressText(r ? &*r : nullptr, rate) << "\n" << std::flush;
        // In plain mode shown holds the state name, not the whole line as in terminal mode.
        shown = state;
        shownTenth = tenth;
      }
    }
    // Runs after the drawing step. On time-out the job keeps going, and its id is printed so that
    // qor jobs can find it.
    if (deadline >= 0 && host::MonotonicSeconds() >= deadline) {
      clearBar();
      std::cerr << "qor: " << command << ": not finished after " << timeoutSeconds << " s ("
                << ProgressText(r ? &*r : nullptr, rate) << "); job " << jobId
                << " goes on ('qor jobs' lists it)\n";
      return kTimedOutExit;
    }
    // The service rewrites a record a few times a second at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// qor jobs [--json]
int RunJobs(const Invocation& inv) {
  bool json = false;
  // ListingOptions returns -1 to go on. A result of 0 or more (help printed, or a usage error)
  // ends the command with that code.
  if (const int exit = ListingOptions(inv, "usage: qor jobs [--json]",
                                      "  The transfer jobs this computer asked for, sends or receives, newest first: job id,\n"
                                      "  state (queued, copying, verifying, arrived, failed, skipped, cancelled), how far it\n"
                                      "  got, from where to where, when it started, and why it failed or was skipped.\n"
                                      "  --json prints one array of objects with the record's fields (byte counts as numbers,\n"
                                      "  unknown ones as null, times as milliseconds since the epoch).\n",
                                      json);
      exit >= 0)
    return exit;
  const cluster::ClusterShare share = cluster::ClusterShare::Locate();
  // Without a cluster share there are no records at all. That is reported as an error with exit 1,
  // not as an empty list.
  if (!share.valid()) {
    std::cerr << "qor: jobs: FileLoc names no cluster nodes folder (\"QORC Cluster Nodes\"), so there are no "
                 "job records; run 'qor init --cluster SHAREDIR'\n";
    return 1;
  }
  // This computer's local id selects the records below and is named when none match.
  const std::string self = status::LocalId();
  const auto jobs = transfer::JobRecords(share).Involving(self);
  // Writes null for a count or time that is not known. This is a byte total below zero, or a time
  // of 0 or less.
  const auto number = [](std::int64_t n, bool known) { return known ? std::to_string(n) : std::string("null"); };
  if (json) {
    std::cout << "[";
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const auto& r = jobs[i];
      // percent is null when PercentDone gives no value; the 0 from value_or is never printed.
      const auto p = messaging::PercentDone(r.bytesDone, r.bytesTotal);
      // Every string goes through JsonString, so names in a Windows code page still give valid
      // JSON. Each object after the first starts with a comma and a newline.
      std::cout << (i ? ",\n " : "\n ") << "{\"id\": " << JsonString(r.id) << ", \"asker\": " << JsonString(r.asker)
                << ", \"action\": " << JsonString(r.action) << ", \"state\": " << JsonString(transfer::StateName(r.state))
                << ", \"from_computer\": " << JsonString(r.fromComputer) << ", \"from_path\": " << JsonString(r.fromPath)
                << ", \"to_computer\": " << JsonString(r.toComputer) << ", \"to_path\": " << JsonString(r.toPath)
                << ", \"final_path\": " << JsonString(r.finalPath) << ", \"if_exists\": " << JsonString(r.ifExists)
                << ", \"bytes_done\": " << r.bytesDone << ", \"bytes_total\": " << number(r.bytesTotal, r.bytesTotal >= 0)
                << ", \"percent\": " << number(p.value_or(0), p.has_value()) << ", \"reason\": " << JsonString(r.reason)
                << ", \"checksum\": " << JsonString(r.checksum) << ", \"started_ms\": " << number(r.startedMs, r.startedMs > 0)
                << ", \"updated_ms\": " << number(r.updatedMs, r.updatedMs > 0)
                << ", \"ended_ms\": " << number(r.endedMs, r.endedMs > 0) << "}";
    }
    // An empty list prints "[]". Otherwise the closing bracket goes on its own line.
    std::cout << (jobs.empty() ? "]\n" : "\n]\n");
    return 0;
  }
  if (jobs.empty()) {
    std::cout << "no transfer jobs involve this computer (" << self << ")\n";
    return 0;
  }
  // A table for people: columns as wide as their widest cell, the reason last since it runs long.
  // Every cell but the state was written by some computer of the cluster: shown Printable.
  std::vector<std::array<std::string, 7>> rows{{"JOB", "STATE", "DONE", "FROM", "TO", "STARTED", "REASON"}};
  for (const auto& r : jobs) {
    const auto p = messaging::PercentDone(r.bytesDone, r.bytesTotal);
    // Deletions, new folders and renames leave the DONE cell empty.
    const bool noBytes = r.action == "Delete" || r.action == "MakeFolder" || r.action == "Rename";
    // With a percent the cell reads, for example, "45 % of 200 MB". Without one it shows only the
    // bytes done.
    std::string done = noBytes ? "" : p ? std::to_string(*p) + " % of " + messaging::BytesText(r.bytesTotal)
                                                     : messaging::BytesText(r.bytesDone);
    // STARTED divides the millisecond time by 1000 for DateTimeText, which gives an empty cell for
    // a start of 0 or less.
    rows.push_back({r.id, transfer::StateName(r.state), done,
                    r.action == "Delete"       ? std::string("(delete)")
                    : r.action == "MakeFolder" ? std::string("(new folder)")
                                               : Place(r.fromComputer, r.fromPath),
                    Place(r.toComputer, r.finalPath.empty() ? r.toPath : r.finalPath), DateTimeText(r.startedMs / 1000), r.reason});
    // Made printable before the widths are measured, so the padding fits what is actually printed.
    for (auto& cell : rows.back()) cell = host::Printable(cell);
  }
  std::array<std::size_t, 7> width{};
  // Each column's width is its longest cell, with the header row included.
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Two spaces follow every column but the last. Example: width 6 and cell "a1" gets 6 - 2 + 2
      // = 6 spaces.
      if (c + 1 < row.size()) line += std::string(width[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << "\n";
  }
  return 0;
}

}  // namespace qor::admin
