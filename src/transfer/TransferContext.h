#pragma once
// What every part of the transfer service works with: its log, the cluster share and this
// computer's address in it, the job records, and the settings read at start. The service owns
// the one context; its parts hold a reference and read it (Locate, at start, is the only
// change once they run).
//
// Threads: the service's one.
#include "cfp/CompanionLog.h"
#include "cluster/ClusterShare.h"
#include "transfer/BlockCopy.h"
#include "transfer/JobRecord.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qor::transfer {

class TransferContext {
 public:
  explicit TransferContext(const cfp::CompanionLog& log);

  // Reads this computer's address and finds the share again (the service's start).
  void Locate();

  bool IsHere(const std::string& computer) const;
  // Why a path that another computer named may not be used here; empty when it may.
  std::string PeerPathProblem(const std::string& path) const;
  // Moves a peer's unusable item out of the way, with a log line.
  void SetAside(const std::string& path, const std::string& problem) const;

  const cfp::CompanionLog& log;
  cluster::ClusterShare share;
  std::string localId;
  JobRecords records;
  bool verify = true;  // QOR_TRANSFER_VERIFY=0 copies as older services did (for measuring)
  int paceMs = 0;      // QOR_TEST_TRANSFER_PACE_MS: a pause after each block (tests)
};

// The record of a job is rewritten at most this often while its bytes move.
inline constexpr std::int64_t kRecordMs = 250;

std::string BytesOf(std::int64_t n);  // "n bytes"

// A checkpoint another program may have written (or put something else in place of): read
// only from a regular file of a sane size, below root when root is given.
std::optional<Checkpoint> ReadCheckpoint(const std::string& winPath, const std::string& root);

}  // namespace qor::transfer
