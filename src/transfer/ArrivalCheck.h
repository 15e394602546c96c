#pragma once
// The receiving side's check of data still arriving in this computer's spool: the blocks a
// sender has written whole are hashed as soon as they are there, and what was found is kept
// beside the data (".checked"), so that once the job arrives only the last blocks are left to
// read, and a check interrupted by a restart goes on where it was.
//
// Threads: the service's one.
#include "host/FileOps.h"
#include "transfer/BlockCopy.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferContext.h"

#include <cstdint>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qor::transfer {

// The copy a job's Run names (16 hex digits); 0 when it names none.
std::uint64_t RunOf(const std::string& hex);

class ArrivalCheck {
 public:
  explicit ArrivalCheck(const TransferContext& context) : context_(context) {}

  // Hashes the blocks of data still on its way into spoolDir (listed as `spool`), a few per
  // call so that other jobs do not wait.
  void Look(const std::string& spoolDir, const std::vector<host::DirEntry>& spool);
  // The hashes of the first blocks of the opened data of a Deliver job found before (while it
  // arrived, or by a check a restart interrupted), when they are of this very data; fromFile
  // says they were read back from the spool.
  std::vector<std::uint64_t> CheckedBefore(const std::string& spoolDir, const std::string& stem,
                                           const struct stat& data, const SpoolJob& job, bool& fromFile) const;
  void Save(const std::string& spoolDir, const std::string& stem, const Checkpoint& checked) const;
  // The job ended, whichever way: what was found of its data is of no more use.
  void Forget(const std::string& spoolDir, const std::string& stem);

 private:
  void LookAtPart(const std::string& spoolDir, const std::string& stem);

  const TransferContext& context_;
  struct Arriving {
    Checkpoint checked;  // what was found: the data's identity and its blocks' hashes
    double savedMs = 0;  // when it was last kept in the spool
  };
  std::map<std::string, Arriving> arriving_;  // by job name
};

}  // namespace qor::transfer
