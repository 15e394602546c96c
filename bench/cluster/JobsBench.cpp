// How the status windows follow transfer jobs with the share holding many records: 4,000 job
// records (the most finished ones the services keep) of which 10 are copying.
// - a reading of the jobs after 10 records changed (the job source's thread re-reads only the
//   records whose size or time changed) against reading every record, as JobRecords::Involving
//   does, measured in the same run on the same folder;
// - one window tick that applies a new reading to 200 listed files, against a 16 ms frame.
// Figures are printed with their targets; the exit status is non-zero only when a measurement
// did not complete.
#include "cluster/ClusterShare.h"
#include "host/Clock.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/TempPrefix.h"
#include "transfer/JobRecord.h"
#include "windows/SharedJobSource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace qor;
using State = transfer::JobRecord::State;

namespace {

constexpr int kRecords = 4000, kCopying = 10, kRows = 200, kRounds = 7;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

transfer::JobRecord Record(int i, std::int64_t now) {
  transfer::JobRecord r;
  r.id = "bench-" + std::to_string(i);
  r.asker = r.fromComputer = "A";
  r.toComputer = "B";
  r.action = "Copy";
  r.fromPath = "C:\\Docs\\file-" + std::to_string(i) + ".bin";
  r.toPath = "C:\\Inbox\\file-" + std::to_string(i) + ".bin";
  r.bytesTotal = 1 << 30;
  r.bytesDone = i < kCopying ? 0 : r.bytesTotal;
  r.state = i < kCopying ? State::Copying : State::Arrived;
  r.startedMs = r.updatedMs = now - (kRecords - i) * 1000;
  r.endedMs = i < kCopying ? 0 : r.updatedMs;
  return r;
}

}  // namespace

int main() {
  test::TempPrefix p("bench-jobs");
  const std::string nodes = "C:\\share\\Nodes";
  p.Write(nodes + "\\A", "INTERNAL FLAG=EXISTS!\r\n");
  const cluster::ClusterShare share(nodes);
  transfer::JobRecords records(share);
  const std::int64_t now = host::EpochMilliseconds();
  std::vector<transfer::JobRecord> all;
  for (int i = 0; i < kRecords; ++i) {
    all.push_back(Record(i, now));
    if (!records.Write(all.back())) return std::fprintf(stderr, "cannot write the records\n"), 1;
  }

  // Reading every record, as a naive follower would on every tick.
  std::vector<double> full;
  for (int k = 0; k < kRounds; ++k) {
    const double t = host::MonotonicSeconds();
    if (records.Involving("A").size() != static_cast<std::size_t>(kRecords)) return std::fprintf(stderr, "records lost\n"), 1;
    full.push_back(host::MonotonicSeconds() - t);
  }

  // The job source: from a rewrite of the copying records to the reading that shows them.
  windows::SharedJobSource source(share, "A");
  const auto waitFor = [&](auto done) {
    for (int i = 0; i < 30000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  };
  if (!waitFor([&] { auto s = source.Latest(); return s && s->records.size() == static_cast<std::size_t>(kRecords); }))
    return std::fprintf(stderr, "the job source never read the records\n"), 1;
  std::vector<double> changed;
  for (int k = 0; k < kRounds; ++k) {
    const std::uint64_t before = source.Latest()->generation;
    for (int i = 0; i < kCopying; ++i) {
      all[static_cast<std::size_t>(i)].bytesDone += 8 << 20;
      all[static_cast<std::size_t>(i)].updatedMs += 250;
      if (!records.Write(all[static_cast<std::size_t>(i)])) return 1;
    }
    const double t = host::MonotonicSeconds();
    source.Wake();
    if (!waitFor([&] { return source.Latest()->generation > before; })) return std::fprintf(stderr, "no new reading\n"), 1;
    changed.push_back(host::MonotonicSeconds() - t);
  }

  // A window tick over 200 listed files, each tick with a new reading of all 4,000 records in
  // which the copying ones moved on.
  struct Readings : windows::JobSource {
    std::shared_ptr<const windows::JobSnapshot> latest;
    std::shared_ptr<const windows::JobSnapshot> Latest() override { return latest; }
    void RequestCancel(const std::string&) override {}
  } feed;
  test::FakeMessenger m;
  m.localId = "A";
  shell::WindowRegistry reg{m};
  reg.SetJobSource(&feed);
  windows::StatusWindowModel& status = *reg.NewStatus();
  for (int i = 0; i < kRows; ++i) {
    const auto& r = all[static_cast<std::size_t>(i)];
    status.AddPending(browse::PendingFile{"qor://B/" + r.toPath, r.id, std::nullopt});
  }
  std::vector<double> ticks;
  double first = -1;
  for (int k = 0; k <= kRounds; ++k) {
    auto reading = std::make_shared<windows::JobSnapshot>();
    reading->generation = static_cast<std::uint64_t>(k + 1);
    for (int i = 0; i < kCopying; ++i) {
      all[static_cast<std::size_t>(i)].bytesDone += 8 << 20;
      all[static_cast<std::size_t>(i)].updatedMs += 250;
    }
    reading->records = all;
    feed.latest = std::move(reading);
    const double t = host::MonotonicSeconds();
    status.FollowJobs();
    const double took = host::MonotonicSeconds() - t;
    if (k == 0) first = took;  // every row meets its job
    else ticks.push_back(took);
  }
  if (status.Rows()[0].phase != windows::StatusWindowModel::Phase::Copying) return std::fprintf(stderr, "rows not followed\n"), 1;

  const double fullMs = Median(full) * 1000, changedMs = Median(changed) * 1000;
  std::printf("reading after %d of %d records changed: %.2f ms median, reading all: %.2f ms; ratio %.3f "
              "(target < 0.25)\n", kCopying, kRecords, changedMs, fullMs, changedMs / fullMs);
  std::printf("window tick applying a new reading to %d files: %.2f ms median, first %.2f ms; "
              "%.3f of a 16 ms frame (target < 0.5)\n", kRows, Median(ticks) * 1000, first * 1000,
              Median(ticks) * 1000 / 16.0);
  return 0;
}
