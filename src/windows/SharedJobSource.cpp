#include "windows/SharedJobSource.h"

#include "host/FileOps.h"
#include "host/FileSystem.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"

#include <algorithm>
#include <set>

namespace qor::windows {
using transfer::Involves;
using transfer::kRecordSuffix;

SharedJobSource::SharedJobSource(cluster::ClusterShare share, std::string address)
    : records_(share), share_(std::move(share)), address_(std::move(address)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

SharedJobSource::~SharedJobSource() {
  thread_.request_stop();
  wakeUp_.notify_all();
}

std::shared_ptr<const JobSnapshot> SharedJobSource::Latest() {
  std::lock_guard lock(mutex_);
  return latest_;
}

void SharedJobSource::RequestCancel(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    cancels_.push_back(id);
    woken_ = true;
  }
  wakeUp_.notify_all();
}

void SharedJobSource::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    activeUntil_ = std::chrono::steady_clock::now() + kActiveAfterWake;
  }
  wakeUp_.notify_all();
}

bool SharedJobSource::AnyUnfinished() const {
  return std::any_of(seen_.begin(), seen_.end(), [](const auto& e) { return e.second.record && !e.second.record->Finished(); });
}

bool SharedJobSource::ReadRound() {
  const std::string dir = share_.valid() ? share_.JobsDir() : std::string();
  std::optional<std::vector<host::DirEntry>> entries;
  if (!dir.empty() && host::NoLinkBelow(share_.Root(), dir)) {
    // A job another computer asked for would show only once the network client's listing of
    // the folder expired.
    host::RefreshListing(host::HostPath(dir), "jobs");
    entries = host::List(dir);
  }
  // A share that cannot be listed right now keeps the last reading: it is more likely gone for
  // a moment than emptied.
  if (!entries) return false;
  bool changed = false;
  std::set<std::string> present;
  for (const auto& e : *entries) {
    if (e.isDir || e.hidden || e.name.size() <= kRecordSuffix.size() || !e.name.ends_with(kRecordSuffix)) continue;
    present.insert(e.name);
    Seen& s = seen_[e.name];
    // Unfinished records are read every round: a rewrite within the same tick of a coarse
    // network clock, at the same length, would otherwise go unseen.
    const bool same = s.size == e.size && s.mtimeSec == e.mtimeSec && s.mtimeNsec == e.mtimeNsec;
    if (same && (!s.record || s.record->Finished())) continue;
    s.size = e.size;
    s.mtimeSec = e.mtimeSec;
    s.mtimeNsec = e.mtimeNsec;
    auto r = records_.Read(std::string_view(e.name).substr(0, e.name.size() - kRecordSuffix.size()));
    if (!r && s.record) {
      // Unreadable just now (cut short on its way from another computer): the last whole
      // reading stands, and the record is read again next round.
      s.size = -1;
      continue;
    }
    if (r && !Involves(*r, address_)) r.reset();
    const bool differs = r.has_value() != s.record.has_value() || (r && *r != *s.record);
    if (!differs) continue;
    s.record = std::move(r);
    changed = true;
  }
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    changed |= it->second.record.has_value();
    it = seen_.erase(it);
  }
  return changed;
}

void SharedJobSource::Run(std::stop_token stop) {
  bool first = true;
  while (!stop.stop_requested()) {
    std::vector<std::string> cancels;
    {
      std::lock_guard lock(mutex_);
      cancels.swap(cancels_);
      woken_ = false;
    }
    // A job that has ended or is unknown has nothing to stop; the record tells the window.
    for (const auto& id : cancels) (void)records_.RequestCancel(id);
    if (ReadRound() || first) {
      auto snapshot = std::make_shared<JobSnapshot>();
      for (const auto& [name, s] : seen_)
        if (s.record) snapshot->records.push_back(*s.record);
      std::sort(snapshot->records.begin(), snapshot->records.end(), transfer::NewestFirst);
      std::lock_guard lock(mutex_);
      snapshot->generation = ++generation_;
      latest_ = std::move(snapshot);
    }
    first = false;
    std::unique_lock lock(mutex_);
    const auto interval =
        AnyUnfinished() || std::chrono::steady_clock::now() < activeUntil_ ? kActiveInterval : kIdleInterval;
    wakeUp_.wait_for(lock, stop, interval, [this] { return woken_; });
  }
}

}  // namespace qor::windows
