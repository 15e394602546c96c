#pragma once
// The job records of the cluster share, read on a thread of its own. Each round lists the
// records folder and reads again only the records whose size or modification time changed,
// so a round costs one listing and the few records that moved; the services rewrite a record a
// few times a second at most. Rounds come every ActiveInterval while a job is unfinished (or
// right after Wake) and every IdleInterval otherwise. Cancel marks are written by the same
// thread, so a share that hangs never holds up the window that asked. Wake keeps the active pace
// for a few seconds, until the job just asked for has a record to follow.
#include "cluster/ClusterShare.h"
#include "windows/JobSource.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qor::windows {

class SharedJobSource : public JobSource {
 public:
  static constexpr std::chrono::milliseconds kActiveInterval{500};
  static constexpr std::chrono::milliseconds kIdleInterval{3000};
  // After Wake, rounds come at the active pace this long even while no record is unfinished
  // yet: a job just asked for has no record until its service takes the request.
  static constexpr std::chrono::milliseconds kActiveAfterWake{5000};

  // Follows the jobs that `address` (this computer) asked for, sends or receives.
  SharedJobSource(cluster::ClusterShare share, std::string address);
  // Stops the thread after the round it may be in.
  ~SharedJobSource() override;

  std::shared_ptr<const JobSnapshot> Latest() override;
  void RequestCancel(const std::string& id) override;
  void Wake() override;

 private:
  struct Seen {
    std::int64_t size = -1, mtimeSec = 0;
    std::int32_t mtimeNsec = 0;
    std::optional<transfer::JobRecord> record;  // nullopt: no record, or not ours
  };
  void Run(std::stop_token stop);
  // One round: true when the records differ from the last reading.
  bool ReadRound();
  bool AnyUnfinished() const;

  transfer::JobRecords records_;
  cluster::ClusterShare share_;
  std::string address_;
  std::map<std::string, Seen> seen_;  // by file name; the thread's own

  std::mutex mutex_;
  std::condition_variable_any wakeUp_;
  std::shared_ptr<const JobSnapshot> latest_;
  std::vector<std::string> cancels_;
  bool woken_ = false;
  std::chrono::steady_clock::time_point activeUntil_;
  std::uint64_t generation_ = 0;
  std::jthread thread_;  // last: started once everything above is ready
};

}  // namespace qor::windows
