#pragma once
// What a transfer job is doing, where everyone involved can read it: one record per job in the
// cluster share (ClusterShare::JobsDir, "<id>.rec"). The service that holds the job at the
// moment rewrites the record: the asking computer's service while it queues the job and
// streams the file into the other computer's spool, the other computer's service while it
// checks and delivers it (or, for a download, the other way round). Programs of any computer
// read the records to follow their jobs, and ask for a job to stop with a cancel mark
// ("<id>.cancel") that the service honours between blocks.
//
// A record is one "Keyword value" line per field, CR LF ended, like a spool job. Another
// computer writes it, so a reader takes it as untrusted: bounded in size, every field checked.
//
// State: a JobRecords value holds only the share; any thread may use one.
#include "cluster/ClusterShare.h"
#include "host/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::transfer {

struct JobRecord {
  enum class State { Queued, Copying, Verifying, Arrived, Failed, Skipped, Cancelled };
  std::string id;            // chosen by the asker, a safe file name (ClusterShare::SafeName rules)
  std::string asker;         // address of the computer that asked
  std::string action;        // "Copy", "Delete", "MakeFolder", "Rename" or "Move" (IsJobAction)
  std::string fromComputer, fromPath, toComputer, toPath;
  std::string ifExists;      // "Replace", "KeepBoth", "Skip" or empty (a request that could not say)
  std::int64_t bytesDone = 0, bytesTotal = -1;   // -1: unknown
  State state = State::Queued;
  std::string reason;        // plain words when Failed, Skipped or Cancelled
  std::string finalPath;     // where the file landed (differs from toPath under KeepBoth)
  std::int64_t startedMs = 0, updatedMs = 0, endedMs = 0;   // the one host clock, ms since the epoch
  std::string checksum;      // XXH3 of the file's block hashes once known, 16 hex digits
  int resumes = 0;           // how often the copy went on from a checkpoint after an interruption
  std::int64_t resumedAt = -1;   // bytes already in place when it last went on; -1: never resumed
  // A move: the source is gone, once the copy arrived (between computers the copy's arrival
  // is written first, by the receiving service, and this by the sending one after).
  bool sourceRemoved = false;

  bool Finished() const;     // Arrived, Failed, Skipped or Cancelled
  // Nothing more will happen: finished, and for a move that arrived, its source removed.
  bool Settled() const { return Finished() && !(action == "Move" && state == State::Arrived && !sourceRemoved); }
  bool operator==(const JobRecord&) const = default;
  std::string Serialize() const;                        // "Keyword value" lines like SpoolJob
  // Empty when the text is no record: larger than kMaxBytes, no safe id, an unknown action or
  // state, a number that is not one, a value holding a line break.
  static std::optional<JobRecord> Parse(const std::string& text);

  static constexpr std::size_t kMaxBytes = 32 * 1024;
  static constexpr std::size_t kMaxPath = 4096;     // longer paths are no record
  static constexpr std::size_t kMaxName = 256;      // nor longer computer addresses
  static constexpr std::size_t kMaxReason = 1024;   // a longer reason is cut when written
};

// The actions a record may name. A record naming another is no record (an older reader's view
// of a newer job: it passes it over).
bool IsJobAction(std::string_view action);
// Whether the job was asked by the computer or runs from or to it (addresses trimmed, any case).
bool Involves(const JobRecord& r, std::string_view address);
// The order jobs are listed in: the newest first, ties by id.
bool NewestFirst(const JobRecord& a, const JobRecord& b);
// A record's file name is its id followed by this.
inline constexpr std::string_view kRecordSuffix = ".rec";

const char* StateName(JobRecord::State);               // "queued", "copying", ...
std::optional<JobRecord::State> StateFromName(std::string_view name);

class JobRecords {                                      // the records in the cluster share
 public:
  explicit JobRecords(cluster::ClusterShare share);

  bool valid() const { return share_.valid(); }
  [[nodiscard]] host::Result Write(const JobRecord& r); // atomic replace (temp + rename)
  std::optional<JobRecord> Read(std::string_view id) const;
  std::vector<JobRecord> Involving(std::string_view address) const; // asked by it or from/to it, newest first
  [[nodiscard]] host::Result RequestCancel(std::string_view id);    // the service stops it between blocks
  bool CancelRequested(std::string_view id) const;
  // Finished records that ended before olderThanMs go, with their cancel marks; unreadable
  // records and lone cancel marks go once their file is that old. Beyond kMaxFinished finished
  // records the oldest go too, so the folder never grows without bound.
  void Clean(std::int64_t olderThanMs);

  std::string RecordPath(std::string_view id) const;    // empty for an id that is no safe name
  std::string CancelPath(std::string_view id) const;

  static constexpr std::size_t kMaxFinished = 4000;

 private:
  cluster::ClusterShare share_;
};

std::string NewJobId(std::string_view askerAddress);   // unique across computers
// How every job id of a computer begins: its address as a safe name, at most 64 characters
// ("job" when nothing of it is safe).
std::string JobIdPrefix(std::string_view address);
// Whether id can name a record: a safe name of at most 200 characters.
bool IsJobId(std::string_view id);

}  // namespace qor::transfer
