#include "windows/StatusWindowModel.h"

#include "browse/Protocol.h"
#include "windows/DirectoryKey.h"
#include "cluster/ClusterShare.h"
#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "transfer/JobRecord.h"

#include <algorithm>

namespace qor::windows {
namespace {


bool SameComputer(std::string_view a, std::string_view b) {
  return !host::Trim(a).empty() && Key(a) == Key(b);
}

}  // namespace

StatusWindowModel::StatusWindowModel(browse::WindowSet& windows, browse::Messenger& messenger, JobSource* jobs)
    : ChildWindow(WindowKind::StatusWindow),
      selection([this] { return rows_.size(); }, [this](std::size_t i) -> const std::string& { return rows_[i].key; }),
      windows_(windows),
      messenger_(messenger),
      jobs_(jobs) {}

void StatusWindowModel::RefreshNodes() {
  const std::string dir = databank::Query(databank::kFileLoc, "QORC Cluster Nodes");
  const std::string localId = messenger_.LocalId();
  nodes_.clear();
  for (int n = 1; n <= windows_.LocalBrowserCount(); ++n) {
    auto& b = windows_.LocalBrowser(n);
    const std::string t = b.ForUserText();
    std::vector<std::string> choices{"Local"};
    if (t != "Local") choices.push_back(t);
    b.SetForUserChoices(std::move(choices));
  }
  nodes_.push_back(localId);

  // Without a cluster-nodes directory the cluster is this computer alone.
  std::vector<std::string> names;
  if (!host::Trim(dir).empty()) {
    if (auto entries = host::List(dir)) {
      for (const auto& e : *entries)
        if (!e.isDir && !e.hidden) names.push_back(e.name);
    }
  }
  std::sort(names.begin(), names.end());
  for (const auto& f : names) {
    std::string dirPath = dir;
    if (dirPath.empty() || dirPath.back() != '\\') dirPath.push_back('\\');
    if (!cluster::ClusterShare::NodeIsOnline(dirPath + f) || host::Trim(f) == "0.0.0.0") continue;
    // This computer's own node file names it a second time; so may a file whose name differs
    // only in case or blanks. Each computer is listed once.
    const auto same = [&](const std::string& c) { return Key(c) == Key(f); };
    if (std::none_of(nodes_.begin(), nodes_.end(), same)) nodes_.push_back(f);
    for (int n = 1; n <= windows_.LocalBrowserCount(); ++n) {
      auto& b = windows_.LocalBrowser(n);
      auto choices = b.ForUserChoices();
      if (std::any_of(choices.begin(), choices.end(), same)) continue;
      choices.push_back(f);
      b.SetForUserChoices(std::move(choices));
    }
  }
  // Every remote browser gets this computer and the computers online; each keeps its computer
  // while that is among them.
  for (int n = 1; n <= windows_.RemoteBrowserCount(); ++n) windows_.RemoteBrowser(n).SetNodeChoices(nodes_);
  ContentChanged();
}

void StatusWindowModel::Innit() {
  RefreshNodes();
  for (int n = 1; n <= windows_.StatusWindowCount(); ++n) {
    // Copied first: this window may be among them and grows while we walk.
    const std::vector<browse::PendingFile> theirs = windows_.StatusWindow(n).PendingFiles();
    for (auto e : theirs) {
      const std::string want = Key(e.url);
      const bool have = std::any_of(urls_.begin(), urls_.end(), [&](const std::string& p) { return Key(p) == want; });
      if (have) continue;
      e.url = std::string(host::Trim(e.url));
      Insert(std::move(e));
    }
  }
  rowEvents.Flush();
  ContentChanged();
}

void StatusWindowModel::Insert(browse::PendingFile file) {
  Row row;
  row.key = "#" + std::to_string(nextKey_++);
  row.listedMs = row.changedMs = host::EpochMilliseconds();
  urls_.push_back(file.url);
  row.file = std::move(file);
  Describe(row);
  rows_.push_back(std::move(row));
  rowEvents.Inserted(rows_.size() - 1);
}

void StatusWindowModel::AddPending(browse::PendingFile file) {
  const bool job = !file.jobId.empty();
  Insert(std::move(file));
  rowEvents.Flush();
  // A job just asked for: read its record soon, not at the idle pace, or a short copy here
  // ends before its progress was ever shown.
  if (job && jobs_) jobs_->Wake();
}

std::vector<browse::PendingFile> StatusWindowModel::PendingFiles() const {
  std::vector<browse::PendingFile> files;
  for (const auto& r : rows_)
    if (!r.settled) files.push_back(r.file);
  return files;
}

void StatusWindowModel::RemoveAt(std::size_t i) {
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
  urls_.erase(urls_.begin() + static_cast<std::ptrdiff_t>(i));
  rowEvents.Removed(i, i);
  selection.Prune();
}

std::optional<std::size_t> StatusWindowModel::Find(const std::string& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key == key) return i;
  return std::nullopt;
}

void StatusWindowModel::SelectPending(std::optional<std::size_t> index) {
  if (index) selection.SelectRows({*index});
  else selection.Clear();
}

std::optional<std::size_t> StatusWindowModel::SelectedPending() const {
  const auto rows = selection.Rows();
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

void StatusWindowModel::DropPendingFile() {
  const auto rows = selection.Rows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) RemoveAt(*it);
}

void StatusWindowModel::CheckPendingFiles() {
  if (rows_.empty()) return;
  const std::string localId = Key(messenger_.LocalId());
  const std::size_t count = rows_.size();
  for (std::size_t i = 0; i < count && i < rows_.size(); ++i) {
    Row& row = rows_[i];
    if (row.settled) continue;
    const messaging::UrlParts url = messaging::ParseUrl(row.file.url);
    if (Key(url.Computer) != localId) continue;
    const std::string p = url.Path;
    const auto slash = p.rfind('\\');
    if (jobs_ && (row.record || !row.file.jobId.empty())) {
      // A job's record knows better than the disk: a file being replaced is there before the
      // copy lands, and one the job skipped is there without having come.
      if (!row.record || row.record->state != transfer::JobRecord::State::Arrived) continue;
    } else {
      const std::string name = Key(slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1));
      if (name.empty() || !host::Exists(p) || host::Upper(host::FileNamePart(p)) != name) continue;
    }
    // Settled: the row stays, showing that the file arrived, until it is dropped or forgotten.
    row.settled = true;
    row.changedMs = host::EpochMilliseconds();
    Describe(row);
    rowEvents.Changed(i);
    if (slash == std::string::npos) continue;
    const std::string d = DirectoryKey(std::string_view(p).substr(0, slash));
    for (int n = 1; n <= windows_.LocalBrowserCount(); ++n) {
      auto& b = windows_.LocalBrowser(n);
      if (DirectoryKey(b.DirPath()) != d) continue;
      b.Relist();
      if (Key(b.ForUserText()) == "LOCAL") continue;
      messenger_.Send(b.ForUserText(), browse::FileListAnswer(b.Rows(), 0, b.Rows().size()));
    }
  }
  rowEvents.Flush();
}

void StatusWindowModel::CheckerTick(std::int64_t nowMs) {
  CheckPendingFiles();
  ForgetOldRows(nowMs);
}

int StatusWindowModel::Failed() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.phase == Phase::Failed; }));
}

std::size_t StatusWindowModel::ForgetOldRows(std::int64_t nowMs, const Retention& keep) {
  const std::size_t before = rows_.size();
  for (std::size_t i = rows_.size(); i-- > 0;) {
    const Row& row = rows_[i];
    const bool ended = row.settled || (row.record && row.record->Finished());
    if (nowMs - row.changedMs >= (ended ? keep.endedMs : keep.staleMs)) RemoveAt(i);
  }
  while (rows_.size() > keep.maxRows) RemoveAt(0);
  rowEvents.Flush();
  return before - rows_.size();
}

// --- jobs

const transfer::JobRecord* StatusWindowModel::MatchRecord(const Row& row, const JobSnapshot& snapshot,
                                                          const JobIndex& byId) const {
  const messaging::UrlParts url = messaging::ParseUrl(row.file.url);
  const auto toThisFile = [&](const transfer::JobRecord& r) {
    // Every job that makes something at a path: a copy, a move, a new folder, a rename.
    return r.action != "Delete" && host::EqualsNoCase(host::Trim(r.toPath), host::Trim(url.Path));
  };
  const transfer::JobRecord* own = nullptr;
  if (!row.file.jobId.empty()) {
    // A record under our job's name for another file is not our job's.
    if (const auto it = byId.find(row.file.jobId); it != byId.end() && toThisFile(*it->second)) own = it->second;
  }
  if (own && (!own->Finished() || own->state == transfer::JobRecord::State::Arrived)) return own;
  // Our own job whose record is not written yet: an older job to the same file, the one a
  // retry replaces, is not it.
  if (!own && !row.file.jobId.empty() && row.file.ask) return nullptr;
  // No job of its own yet, or one that ended without the file: a newer job to the same file (a
  // retry from the other computer, the job behind a peer's notice) is followed instead.
  for (const auto& r : snapshot.records) {  // newest first
    if (&r == own || !toThisFile(r) || !SameComputer(r.toComputer, url.Computer)) continue;
    if (own ? r.startedMs > own->startedMs : (!r.Finished() || r.startedMs >= row.listedMs - kNoticeMatchSlackMs))
      return &r;
    break;
  }
  return own;
}

void StatusWindowModel::FollowJobs() {
  if (!jobs_) return;
  const auto snapshot = jobs_->Latest();
  if (!snapshot || snapshot->generation == seenGeneration_) return;
  seenGeneration_ = snapshot->generation;
  if (rows_.empty()) return;
  // Rows find their jobs by id in one pass over the reading, not one pass per row.
  JobIndex byId;
  byId.reserve(snapshot->records.size());
  for (const auto& r : snapshot->records) byId.emplace(r.id, &r);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    // A finished row whose job can no longer change is left alone.
    if (row.record && row.record->state == transfer::JobRecord::State::Arrived) continue;
    const transfer::JobRecord* r = MatchRecord(row, *snapshot, byId);
    // A record that went (cleaned up, share gone for a moment) leaves the last one shown.
    if (!r || (row.record && *row.record == *r)) continue;
    if (!row.record || row.record->id != r->id) {
      row.rate.Reset();
      row.cancelAsked = false;
    }
    row.file.jobId = r->id;
    if (r->state == transfer::JobRecord::State::Copying) row.rate.Add(r->bytesDone, r->updatedMs);
    row.record = *r;
    row.changedMs = host::EpochMilliseconds();
    Describe(row);
    rowEvents.Changed(i);
  }
  rowEvents.Flush();
}

void StatusWindowModel::Describe(Row& row) const {
  using State = transfer::JobRecord::State;
  auto& c = row.cells;
  c = {};
  c[kFile] = row.file.url;
  row.percent.reset();
  if (!row.record && row.settled) {
    // Seen on the disk here, without a job to tell more.
    row.phase = Phase::Arrived;
    row.percent = 100;
    c[kProgress] = "100 %";
    c[kState] = "Arrived";
    return;
  }
  if (!row.record) {
    row.phase = Phase::Waiting;
    c[kState] = row.file.jobId.empty() ? "On its way" : "Waiting for the transfer service";
    if (row.cancelAsked) c[kState] = "Cancelling";
    return;
  }
  const transfer::JobRecord& r = *row.record;
  const auto percentText = [&] {
    row.percent = messaging::PercentDone(r.bytesDone, r.bytesTotal);
    if (row.percent) c[kProgress] = std::to_string(*row.percent) + " %";
  };
  switch (r.state) {
    case State::Queued:
      row.phase = Phase::Queued;
      row.percent = 0;
      c[kState] = "Queued";
      break;
    case State::Copying: {
      row.phase = Phase::Copying;
      percentText();
      const auto speed = row.rate.BytesPerSecond();
      if (speed) c[kSpeed] = messaging::SpeedText(*speed);
      if (const auto left = messaging::SecondsLeft(r.bytesDone, r.bytesTotal, speed)) c[kTimeLeft] = messaging::DurationText(*left);
      c[kState] = "Copying " + messaging::BytesText(r.bytesDone) + (r.bytesTotal >= 0 ? " of " + messaging::BytesText(r.bytesTotal) : "");
      break;
    }
    case State::Verifying:
      row.phase = Phase::Verifying;
      percentText();
      c[kState] = "Verifying";
      break;
    case State::Arrived: {
      row.phase = Phase::Arrived;
      row.percent = 100;
      c[kProgress] = "100 %";
      // The speed it came at, on the clock of the computer that wrote the record.
      if (r.endedMs > r.startedMs && r.bytesDone > 0)
        c[kSpeed] = messaging::SpeedText(static_cast<double>(r.bytesDone) * 1000.0 / static_cast<double>(r.endedMs - r.startedMs));
      c[kState] = "Arrived";
      if (!r.finalPath.empty() && !host::EqualsNoCase(r.finalPath, r.toPath))
        c[kState] += " as " + std::string(host::FileNamePart(r.finalPath));
      break;
    }
    case State::Failed:
      row.phase = Phase::Failed;
      c[kState] = r.reason.empty() ? "Failed" : "Failed: " + r.reason;
      break;
    case State::Skipped:
      row.phase = Phase::Skipped;
      c[kState] = r.reason.empty() ? "Skipped" : "Skipped: " + r.reason;
      break;
    case State::Cancelled:
      row.phase = Phase::Cancelled;
      c[kState] = "Cancelled";
      break;
  }
  if (row.cancelAsked && !r.Finished()) c[kState] = "Cancelling";
  if (RetryAsk(row) && (row.phase == Phase::Failed || row.phase == Phase::Cancelled)) c[kAction] = "Retry";
}

std::optional<browse::TransferAsk> StatusWindowModel::RetryAsk(const Row& row) const {
  if (row.file.ask) return row.file.ask;
  if (!row.record) return std::nullopt;
  // A peer's notice: the record, which that peer's service wrote, is sent again only as a
  // download to this computer of the file it named there, which this computer could ask for
  // anyway; never as an upload of a file of ours to where a record says.
  const transfer::JobRecord& r = *row.record;
  const messaging::UrlParts url = messaging::ParseUrl(row.file.url);
  const std::string localId = messenger_.LocalId();
  if (r.action != "Copy" || !SameComputer(url.Computer, localId) || !SameComputer(r.toComputer, localId) ||
      SameComputer(r.fromComputer, localId) || cluster::ClusterShare::SafeName(r.fromComputer).empty() ||
      r.fromPath.empty())
    return std::nullopt;
  return browse::TransferAsk{browse::TransferAsk::Kind::Download, std::string(host::Trim(r.fromComputer)), r.fromPath,
                             messaging::kPlainPath, url.Path, {{}, r.ifExists}};
}

bool StatusWindowModel::CanRetry(std::size_t i) const {
  if (i >= rows_.size()) return false;
  const Row& row = rows_[i];
  return (row.phase == Phase::Failed || row.phase == Phase::Cancelled) && RetryAsk(row).has_value();
}

bool StatusWindowModel::CanCancel(std::size_t i) const {
  if (!jobs_ || i >= rows_.size()) return false;
  const Row& row = rows_[i];
  return !row.file.jobId.empty() && !row.cancelAsked && (!row.record || !row.record->Finished());
}

bool StatusWindowModel::Retry(const std::string& key) {
  const auto i = Find(key);
  if (!i || !CanRetry(*i)) return false;
  Row& row = rows_[*i];
  browse::TransferAsk ask = *RetryAsk(row);
  ask.options.jobId = transfer::NewJobId(messenger_.LocalId());
  messenger_.Request(ask);
  row.file.jobId = ask.options.jobId;
  row.file.ask = std::move(ask);
  row.record.reset();
  row.rate.Reset();
  row.cancelAsked = false;
  row.settled = false;
  row.listedMs = row.changedMs = host::EpochMilliseconds();
  Describe(row);
  rowEvents.Changed(*i);
  rowEvents.Flush();
  if (jobs_) jobs_->Wake();
  return true;
}

int StatusWindowModel::RetrySelected() {
  int n = 0;
  for (const auto& key : selection.Keys()) n += Retry(key) ? 1 : 0;
  return n;
}

int StatusWindowModel::CancelSelected() {
  int n = 0;
  for (std::size_t i : selection.Rows()) {
    if (!CanCancel(i)) continue;
    Row& row = rows_[i];
    jobs_->RequestCancel(row.file.jobId);
    row.cancelAsked = true;
    Describe(row);
    rowEvents.Changed(i);
    ++n;
  }
  rowEvents.Flush();
  return n;
}

bool StatusWindowModel::AnySelectedRetryable() const {
  for (std::size_t i : selection.Rows())
    if (CanRetry(i)) return true;
  return false;
}

bool StatusWindowModel::AnySelectedCancellable() const {
  for (std::size_t i : selection.Rows())
    if (CanCancel(i)) return true;
  return false;
}

}  // namespace qor::windows
