#pragma once
// A JobSource that a test feeds by hand: each Publish is a new reading; cancels and wakes are
// counted.
#include "windows/JobSource.h"

#include <string>
#include <vector>

namespace qor::test {

class FakeJobSource : public windows::JobSource {
 public:
  std::vector<std::string> cancels;
  int wakes = 0;

  void Publish(std::vector<transfer::JobRecord> records) {
    auto s = std::make_shared<windows::JobSnapshot>();
    s->generation = ++generation_;
    s->records = std::move(records);
    latest_ = std::move(s);
  }
  std::shared_ptr<const windows::JobSnapshot> Latest() override { return latest_; }
  void RequestCancel(const std::string& id) override { cancels.push_back(id); }
  void Wake() override { ++wakes; }

 private:
  std::uint64_t generation_ = 0;
  std::shared_ptr<const windows::JobSnapshot> latest_;
};

// A copy's record: from computer `from` to `to`, in the given state.
inline transfer::JobRecord CopyRecord(const std::string& id, const std::string& from, const std::string& fromPath,
                                      const std::string& to, const std::string& toPath,
                                      transfer::JobRecord::State state = transfer::JobRecord::State::Queued) {
  transfer::JobRecord r;
  r.id = id;
  r.asker = from;
  r.action = "Copy";
  r.fromComputer = from;
  r.fromPath = fromPath;
  r.toComputer = to;
  r.toPath = toPath;
  r.state = state;
  r.startedMs = r.updatedMs = 1'000'000;
  return r;
}

}  // namespace qor::test
