/*
 * Wires the sender, message intake and receiver to one shared context and drives them. Start runs
 * its steps in order: register OSKA, Locate (so that localId and the share are known before any
 * part uses them), start the receiver, take back message files, sweep the spool, end orphaned jobs
 * and clean old records. Poll then cleans the record store now and then and does one round of
 * intake and spool work.
 */
#include "transfer/TransferService.h"

#include "host/Clock.h"
#include "status/Status.h"
#include "transfer/Recovery.h"

#include <cassert>

namespace qor::transfer {
namespace {

constexpr const char* kApp = "OSKA";
// Finished records are kept this long for whoever follows them, and the store is cleaned this
// often.
constexpr std::int64_t kKeepRecordsMs = 3LL * 24 * 3600 * 1000;
constexpr double kCleanEverySeconds = 600;

}  // namespace

TransferService::TransferService(const cfp::CompanionLog& log)
    : context_(log), sender_(context_), intake_(context_, sender_), receiver_(context_, sender_) {}

void TransferService::Start() {
  status::RegisterApp(kApp);
  context_.Locate();
  const cfp::CompanionLog& log = context_.log;
  if (!context_.share.valid())
    log.Write("FileLoc names no \"QORC Cluster Nodes\": only requests for this computer are carried out");
  else if (!context_.share.EnsureComputerFolders(context_.localId))
    log.Write("Could not make the share folders of [" + context_.localId + "]");
  receiver_.Start();
  intake_.ResumeTaken();
  SweepSpool(context_);
  EndOrphanedJobs(context_, intake_.WaitingJobIds());
  context_.records.Clean(host::EpochMilliseconds() - kKeepRecordsMs);
  lastClean_ = host::MonotonicSeconds();
  log.Write("Transfer service of [" + context_.localId + "] started");
}

void TransferService::Stop() {
  status::UnregisterApp(kApp);
  context_.log.Write("Transfer service of [" + context_.localId + "] stopped");
}

int TransferService::Poll() {
  assert(thread_.IsCurrent() && "a transfer service is used by the thread that made it");
  // Uses the monotonic clock, so a change of the wall clock neither hastens nor delays the
  // cleaning. At 601 s past lastClean_ the store is cleaned and the wait starts over.
  if (host::MonotonicSeconds() - lastClean_ > kCleanEverySeconds) {
    lastClean_ = host::MonotonicSeconds();
    context_.records.Clean(host::EpochMilliseconds() - kKeepRecordsMs);
  }
  // The work counted by both parts, with PollMessages run first.
  return PollMessages() + PollSpool();
}

int TransferService::PollMessages() { return intake_.Poll(); }

int TransferService::PollSpool() { return receiver_.Poll(); }

}  // namespace qor::transfer
