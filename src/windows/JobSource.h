#pragma once
// Where the status windows learn how transfer jobs are doing. The records lie on the cluster
// share, which may be slow or gone; a source therefore reads them away from the windows and
// hands over its latest reading whole, so that a window's tick only compares what it holds.
#include "transfer/JobRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::windows {

struct JobSnapshot {
  std::uint64_t generation = 0;  // grows with every reading that differs from the one before
  std::vector<transfer::JobRecord> records;  // the jobs involving this computer, newest first
};

class JobSource {
 public:
  virtual ~JobSource() = default;
  // The latest reading, nullptr before the first; never waits for the share.
  virtual std::shared_ptr<const JobSnapshot> Latest() = 0;
  // Asks the services carrying the job to stop it; returns at once.
  virtual void RequestCancel(const std::string& id) = 0;
  // A job was just asked for or cancelled: read again soon rather than at the idle pace.
  virtual void Wake() {}
};

}  // namespace qor::windows
