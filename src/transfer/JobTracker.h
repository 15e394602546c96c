#pragma once
// One job's life as this service carries it out: its record, written at each change of state
// and while bytes move at most every kRecordMs, and its end (done, failed, skipped, cancelled),
// told in the log always and in the record while this service holds it. The first end counts;
// a record that cannot be written costs the followers their view, not the job (logged once).
//
// A job's tracker is made where the job is taken on and passed to every step of it. A tracker
// without a record only logs: for what is no job of its own (a message file, a spool job that
// is none, a report to the asker).
//
// Threads: the service's one.
#include "cfp/CompanionLog.h"
#include "transfer/JobRecord.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qor::transfer {

class JobTracker {
 public:
  explicit JobTracker(const cfp::CompanionLog& log) : log_(log) {}
  JobTracker(const cfp::CompanionLog& log, JobRecords& records, JobRecord r)
      : log_(log), records_(&records), r_(std::move(r)) {}
  JobTracker(const JobTracker&) = delete;
  JobTracker& operator=(const JobTracker&) = delete;

  bool tracked() const { return records_ != nullptr; }
  // Empty without a record.
  std::string id() const { return tracked() ? r_.id : std::string{}; }
  JobRecord& record() { return r_; }
  const JobRecord& record() const { return r_; }
  // Whether the job had a record before (a job carried out again after a restart).
  bool existed = false;

  // Whether a job carried out again after a restart is still this service's to carry out: not
  // once it ended, nor once the other computer's service holds it (for a job the other one
  // carries out from the start, once it is no longer queued). Takes over what the record says
  // about its start and earlier resumes.
  bool TakeOver(const std::string& what, bool othersOnceStarted = false);

  void Set(JobRecord::State s);
  void Bytes(std::int64_t done, bool now = false);
  void End(JobRecord::State s, const std::string& reason, const std::string& finalPath = {});
  void Write();
  // Hands the record over to the other computer's service: this one writes it no more.
  void Release() { released_ = true; }
  // Takes the end the other computer's service wrote as this job's, and writes no more; the
  // log line is the caller's.
  void Adopt(JobRecord ended);

  void Fail(const std::string& what, const std::string& reason);
  void Skip(const std::string& what, const std::string& reason);
  void Cancel(const std::string& what);
  void Done(const std::string& what, std::int64_t bytes, const std::string& finalPath = {},
            const std::string& note = {});
  // The reason of the last end told, for the report to the asker.
  const std::string& lastFailure() const { return lastFailure_; }
  // The result word for a report of how the job ended: DONE, SKIPPED, CANCELLED or FAILED.
  std::string EndWord() const;

  // Between blocks: notes the progress; false once someone asked the job to stop.
  bool GoOn(std::int64_t bytesDone);
  void NoteResume(std::int64_t resumedAt, std::int64_t total, const std::string& what);
  // The record as the receiving computer's service left it, when it ended the job (failed or
  // skipped) while its data was on its way.
  std::optional<JobRecord> EndedByReceiver() const;

 private:
  const cfp::CompanionLog& log_;
  JobRecords* records_ = nullptr;
  JobRecord r_;
  std::string lastFailure_;
  bool released_ = false;
  bool warned_ = false;
};

}  // namespace qor::transfer
