/*
 * Carries one job's record through its life. TakeOver checks a record left from before a restart.
 * Set, Bytes and NoteResume write progress. Fail, Skip, Cancel and Done log the outcome and pass
 * it to End. Every change goes through Write, which stops writing once the record is released or
 * adopted and logs only its first failure. An end sticks: after it, Set, Bytes and End do nothing.
 */
#include "transfer/JobTracker.h"

#include "host/Clock.h"
#include "transfer/TransferContext.h"

namespace qor::transfer {

// Refuses the job when the earlier record says it ended, is being verified, or, with
// othersOnceStarted, has left Queued; refusing also releases the record so this service never
// writes over the other one's. A missing record means a first run, taken on as it is.
bool JobTracker::TakeOver(const std::string& what, bool othersOnceStarted) {
  if (!tracked()) return true;
  const auto before = records_->Read(r_.id);
  if (!before) return true;
  existed = true;
  if (before->Finished() || before->state == JobRecord::State::Verifying ||
      (othersOnceStarted && before->state != JobRecord::State::Queued)) {
    log_.Write("Job " + before->id + " (" + what + ") has " +
               (before->Finished() ? std::string("ended already: ") + StateName(before->state)
                                   : std::string("been handed over already")));
    Release();
    return false;
  }
  // A zero startedMs in the earlier record keeps this run's start; otherwise the first start
  // stays, and the resume count and point carry on.
  r_.startedMs = before->startedMs ? before->startedMs : r_.startedMs;
  r_.resumes = before->resumes;
  r_.resumedAt = before->resumedAt;
  return true;
}

void JobTracker::Set(JobRecord::State s) {
  if (!tracked() || r_.Finished()) return;
  r_.state = s;
  Write();
}

void JobTracker::Bytes(std::int64_t done, bool now) {
  if (!tracked() || r_.Finished()) return;
  r_.bytesDone = done;
  // Write stamps updatedMs, so between blocks the record is rewritten only when kRecordMs has
  // passed since the last write of any kind, or when now asks for it.
  if (now || host::EpochMilliseconds() - r_.updatedMs >= kRecordMs) Write();
}

void JobTracker::End(JobRecord::State s, const std::string& reason, const std::string& finalPath) {
  if (!tracked() || r_.Finished()) return;
  r_.state = s;
  r_.reason = reason;
  if (!finalPath.empty()) r_.finalPath = finalPath;
  r_.endedMs = host::EpochMilliseconds();
  // An arrival with a known size shows full progress even when the last Bytes call was not
  // written.
  if (s == JobRecord::State::Arrived && r_.bytesTotal >= 0) r_.bytesDone = r_.bytesTotal;
  Write();
}

void JobTracker::Write() {
  // After Release or Adopt the record is the other service's, so nothing is written; warned_ keeps
  // a share that keeps failing from filling the log.
  if (released_ || !records_ || !records_->valid()) return;
  r_.updatedMs = host::EpochMilliseconds();
  if (auto result = records_->Write(r_); !result && !warned_) {
    warned_ = true;
    log_.Write("Could not keep the record of job " + r_.id + ": " + result.reason());
  }
}

// Takes the ended record whole without End. Its state is already an end, so Set, Bytes and End do
// nothing afterwards, and released_ stops every later write.
void JobTracker::Adopt(JobRecord ended) {
  lastFailure_ = ended.reason;
  r_ = std::move(ended);
  released_ = true;
}

void JobTracker::Fail(const std::string& what, const std::string& reason) {
  lastFailure_ = reason;
  log_.Write("FAILED " + what + ": " + reason);
  End(JobRecord::State::Failed, reason);
}

void JobTracker::Skip(const std::string& what, const std::string& reason) {
  lastFailure_ = reason;
  log_.Write("SKIPPED " + what + ": " + reason);
  End(JobRecord::State::Skipped, reason);
}

void JobTracker::Cancel(const std::string& what) {
  lastFailure_ = "cancelled on request";
  log_.Write("CANCELLED " + what);
  End(JobRecord::State::Cancelled, lastFailure_);
}

void JobTracker::Done(const std::string& what, std::int64_t bytes, const std::string& finalPath,
                      const std::string& note) {
  // A negative byte count leaves the size out of the log line; lastFailure_ is left as it was.
  log_.Write("DONE " + what + (bytes >= 0 ? ", " + BytesOf(bytes) : "") + (note.empty() ? "" : ", " + note));
  End(JobRecord::State::Arrived, {}, finalPath);
}

std::string JobTracker::EndWord() const {
  if (!tracked()) return "FAILED";
  switch (r_.state) {
    case JobRecord::State::Skipped: return "SKIPPED";
    case JobRecord::State::Cancelled: return "CANCELLED";
    case JobRecord::State::Arrived: return "DONE";
    default: return "FAILED";
  }
}

// An untracked job has no cancel mark to look for, so it always goes on.
bool JobTracker::GoOn(std::int64_t bytesDone) {
  if (!tracked()) return true;
  Bytes(bytesDone);
  return !records_->CancelRequested(r_.id);
}

void JobTracker::NoteResume(std::int64_t resumedAt, std::int64_t total, const std::string& what) {
  // A negative resumedAt means the copy did not resume: nothing is logged or counted. The log line
  // is written even for an untracked job.
  if (resumedAt < 0) return;
  log_.Write("RESUMED " + what + " at " + std::to_string(resumedAt) + " of " + BytesOf(total));
  if (!tracked()) return;
  ++r_.resumes;
  r_.resumedAt = resumedAt;
  Write();
}

// Reads the share afresh rather than r_. Only a Failed or Skipped state counts, ready for Adopt.
std::optional<JobRecord> JobTracker::EndedByReceiver() const {
  if (!tracked() || !records_->valid()) return std::nullopt;
  auto now = records_->Read(r_.id);
  if (now && (now->state == JobRecord::State::Failed || now->state == JobRecord::State::Skipped)) return now;
  return std::nullopt;
}

}  // namespace qor::transfer
