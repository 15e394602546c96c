#include "windows/RemoteBrowserModel.h"

#include "browse/Protocol.h"
#include "windows/DirectoryKey.h"
#include "host/Clock.h"
#include "host/Prefix.h"
#include "transfer/JobRecord.h"

#include <algorithm>
#include <cctype>

namespace qor::windows {
namespace {


}  // namespace

RemoteBrowserModel::RemoteBrowserModel(browse::Messenger& messenger)
    : ChildWindow(WindowKind::RemoteBrowser),
      selection([this] { return rows_.size(); }, [this](std::size_t i) -> const std::string& { return rows_[i].key; }),
      messenger_(messenger),
      clock_(host::MonotonicSeconds) {
  selection.SetSelectable([this](std::size_t i) { return !browse::IsPlaceholder(rows_[i]); });
}

void RemoteBrowserModel::SetNotice(std::string text) {
  if (text == notice_) return;
  notice_ = std::move(text);
  ContentChanged();
}

void RemoteBrowserModel::Innit(const std::vector<std::string>* firstStatusNodes) {
  if (firstStatusNodes) {
    nodeChoices_ = *firstStatusNodes;
    ContentChanged();
  }
}

void RemoteBrowserModel::SetNodeChoices(std::vector<std::string> nodes) {
  nodeChoices_ = std::move(nodes);
  // Refreshing the list must not take the computer away from under a listing that still shows
  // its files: drops and deletions would go to nobody.
  const std::string chosen = Key(nodesText_);
  if (!chosen.empty() &&
      std::none_of(nodeChoices_.begin(), nodeChoices_.end(), [&](const std::string& n) { return Key(n) == chosen; })) {
    SetNotice(std::string(host::Trim(nodesText_)) + " is no longer online: choose a computer under \"Browse on:\".");
    nodesText_.clear();
    silent_ = resume_ = false;
  }
  ContentChanged();
}

void RemoteBrowserModel::Send(const std::string& text) {
  messenger_.Send(nodesText_, text);
  askedAt_ = clock_();
  // Asked again while the computer was silent: this request gets its own time to be answered
  // (the notice stays meanwhile), so the window never stays grey for good.
  silent_ = false;
}

void RemoteBrowserModel::SetWaiting(bool drives, bool dirs, bool path, bool rows) {
  const bool changed = drives != drivesWaiting_ || dirs != dirsWaiting_ || path != pathWaiting_ || rows != rowsWaiting_;
  drivesWaiting_ = drives;
  dirsWaiting_ = dirs;
  pathWaiting_ = path;
  rowsWaiting_ = rows;
  if (!AnyWaiting()) askedAt_ = -1;
  if (changed) waitingChanged();
}

void RemoteBrowserModel::Heard() {
  heardAt_ = clock_();
  if (!silent_) return;
  silent_ = false;
  SetNotice({});
}

void RemoteBrowserModel::Check() {
  const double now = clock_();
  const std::string computer(host::Trim(nodesText_));
  if (!silent_ && !computer.empty() && askedAt_ >= 0 && AnyWaiting() &&
      now - std::max(askedAt_, heardAt_) >= kAnswerTimeout) {
    silent_ = true;
    resume_ = false;
    retryAt_ = now + kRetryInterval;
    SetNotice(computer + " does not answer: Kelodesk may not be running there, or the computer cannot be reached. "
              "The window goes on when it answers.");
    SetWaiting(false, false, false, false);
  } else if (silent_ && now >= retryAt_) {
    // A computer that starts again knows nothing of this one: only access creates the browser
    // that serves it there. Not a request of the user's, so nothing turns grey.
    retryAt_ = now + kRetryInterval;
    resume_ = true;
    messenger_.Send(nodesText_, browse::kAccessPlease);
  }
  FollowDeletions();
  FollowFileWork();
  if (relistAt_ >= 0 && now >= relistAt_) {
    relistAt_ = -1;
    if (!silent_ && !AnyWaiting()) Refresh();
  }
}

void RemoteBrowserModel::ChooseNode(const std::string& computer) {
  nodesText_ = computer;
  silent_ = resume_ = false;
  expectedPath_.clear();
  SetNotice({});
  Send(browse::kAccessPlease);
  ContentChanged();
  SetWaiting(true, true, true, true);
}

std::string RemoteBrowserModel::DriveText() const {
  return selectedDrive_ && *selectedDrive_ < drives_.size() ? drives_[*selectedDrive_] : std::string();
}

void RemoteBrowserModel::SelectDrive(std::size_t index) {
  if (index >= drives_.size()) return;
  selectedDrive_ = index;
  expectedPath_.clear();
  Send(browse::DriveRequest(drives_[index]));
  ContentChanged();
  SetWaiting(drivesWaiting_, true, true, true);
}

void RemoteBrowserModel::SetPathText(const std::string& path) {
  pathText_ = path;
  if (pathText_.empty() || pathText_.back() != '\\') pathText_.push_back('\\');
  ContentChanged();
}

void RemoteBrowserModel::SendDirectory(const std::string& directory) {
  if (!silent_) SetNotice({});
  Send(browse::DirectoryRequest(directory));
  SetWaiting(drivesWaiting_, true, true, true);
}

void RemoteBrowserModel::PressEnter() {
  expectedPath_ = pathText_;
  SendDirectory(pathText_);
}

void RemoteBrowserModel::OpenDirectoryEntry(std::size_t index) {
  if (index >= directories_.size()) return;
  const std::string& e = directories_[index];
  // "\", "." and ".." always lead somewhere; a name may have gone meanwhile.
  const bool navigation = e == "\\" || e == "." || e == ".." || e == "[no directories]";
  expectedPath_ = navigation ? std::string() : browse::IsFullPath(e) ? e : listedPath_ + e;
  SendDirectory(e);
}

int RemoteBrowserModel::DeleteSelected(Question& question) {
  const auto rows = selection.Rows();
  if (rows.empty()) {
    question.Beep();
    return 0;
  }
  const std::string computer(host::Trim(nodesText_));
  if (computer.empty()) {
    question.Warn("No computer is chosen under \"Browse on:\": nothing was deleted.", kDeleteFailedTitle);
    return 0;
  }
  std::vector<std::string> names;
  for (std::size_t i : rows) names.push_back(rows_[i].text);
  if (!question.AskYesNo(DeleteQuestionText(names, computer), kDeleteTitle)) return 0;
  int sent = 0;
  for (const auto& name : names) {
    // With a job, its record in the share tells when the file is gone or why it is not.
    const std::string jobId = jobs_ ? transfer::NewJobId(messenger_.LocalId()) : std::string();
    messenger_.RequestDelete(nodesText_, pathText_ + name, {jobId, {}});
    if (!jobId.empty()) deletions_[jobId] = Deletion{computer, pathText_, name};
    ++sent;
  }
  if (jobs_) jobs_->Wake();
  else relistAt_ = clock_() + kRelistAfterDelete;
  return sent;
}

void RemoteBrowserModel::FollowDeletions() {
  if (!jobs_ || deletions_.empty()) return;
  const auto snapshot = jobs_->Latest();
  if (!snapshot || snapshot->generation == seenGeneration_) return;
  seenGeneration_ = snapshot->generation;
  std::string failures;
  std::string where;
  for (const auto& rec : snapshot->records) {
    const auto it = deletions_.find(rec.id);
    if (it == deletions_.end() || !rec.Finished()) continue;
    const Deletion d = std::move(it->second);
    deletions_.erase(it);
    if (rec.state == transfer::JobRecord::State::Arrived) {
      if (Key(d.computer) == Key(nodesText_) && DirectoryKey(d.directory) == DirectoryKey(listedPath_))
        RemoveRow(d.name + "F");
      continue;
    }
    failures += (failures.empty() ? "" : "; ") + d.name + " (" +
                (rec.reason.empty() ? std::string(transfer::StateName(rec.state)) : rec.reason) + ")";
    where = d.computer;
  }
  if (!failures.empty()) SetNotice("Not deleted on " + where + ": " + failures);
}

void RemoteBrowserModel::Follow(const std::string& jobId, FollowedJobs::Job job) {
  fileWork_.Add(jobId, std::move(job));
  if (jobs_) jobs_->Wake();
}

void RemoteBrowserModel::FollowFileWork() {
  const auto ended = fileWork_.TakeEnded(jobs_);
  if (ended.empty()) return;
  bool relist = false;
  for (const auto& e : ended)
    relist = relist || (Key(e.job.computer) == Key(nodesText_) && DirectoryKey(e.job.directory) == DirectoryKey(listedPath_));
  // Listing again clears the notice: what failed is told after.
  if (relist && !silent_ && !AnyWaiting()) Refresh();
  if (const std::string failed = FollowedJobs::FailureText(ended); !failed.empty()) SetNotice(failed);
}

void RemoteBrowserModel::RemoveRow(const std::string& key) {
  const auto pos = FindRow(key, 0);
  if (!pos) return;
  rowEvents.Flush();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*pos));
  keys_.Erase(key);
  rowEvents.Removed(*pos, *pos);
  selection.Prune();
  // What the peer lists for a folder left without files.
  if (rows_.empty()) InsertRow(0, browse::FileRow{browse::kPlaceholderKey, "[no files]", {}, {}, {}, false});
  rowEvents.Flush();
}

void RemoteBrowserModel::ClearDrives() {
  drives_.clear();
  selectedDrive_.reset();
}

std::size_t RemoteBrowserModel::AddDrive(const std::string& entry) {
  drives_.push_back(entry);
  return drives_.size() - 1;
}

void RemoteBrowserModel::ClearDirectories() { directories_.clear(); }

void RemoteBrowserModel::ClearRows() {
  if (rows_.size() > kReleaseStepRows) released_.push_back({std::move(rows_), std::move(keys_)});
  rows_.clear();
  keys_ = KeySet();
  rowEvents.Reset();
  selection.Clear();
}

bool RemoteBrowserModel::TellViews() {
  Check();
  rowEvents.Flush();
  ReleaseStep();
  return !released_.empty();
}

std::size_t RemoteBrowserModel::RowsBeingReleased() const {
  std::size_t n = 0;
  for (const auto& r : released_) n += r.rows.size();
  return n;
}

void RemoteBrowserModel::ReleaseStep() {
  if (released_.empty()) return;
  Released& r = released_.front();
  for (std::size_t i = 0; i < kReleaseStepRows && !r.rows.empty(); ++i) r.rows.pop_front();
  r.keys.EraseSome(kReleaseStepRows);
  if (r.rows.empty() && r.keys.Empty()) released_.pop_front();
}

void RemoteBrowserModel::DrivesAnswered() {
  ContentChanged();
  SetWaiting(false, dirsWaiting_, pathWaiting_, rowsWaiting_);
  // Access asked again after the computer was silent: back to the directory it showed (the
  // drive chosen with this list asked for that drive's).
  if (resume_) {
    resume_ = false;
    if (!listedPath_.empty()) SendDirectory(listedPath_);
  }
}

void RemoteBrowserModel::Refresh() { SendDirectory(listedPath_.empty() ? pathText_ : listedPath_); }

void RemoteBrowserModel::DirectoriesAnswered() {
  // A peer that cannot open a directory stays where it was and lists that again.
  if (!expectedPath_.empty() && DirectoryKey(expectedPath_) != DirectoryKey(pathText_) &&
      DirectoryKey(pathText_) == DirectoryKey(listedPath_))
    SetNotice(expectedPath_ + " does not exist on " + std::string(host::Trim(nodesText_)) + ", or cannot be opened there.");
  expectedPath_.clear();
  listedPath_ = pathText_;
  // A path typed on another drive: the drive box shows the drive the path is on (chosen here
  // without asking the peer again, which has moved there already).
  if (browse::IsFullPath(pathText_)) {
    const auto letter = [](std::string_view e) {
      const auto t = host::Trim(e);
      return t.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    };
    const char want = letter(pathText_);
    if (!(selectedDrive_ && *selectedDrive_ < drives_.size() && letter(drives_[*selectedDrive_]) == want))
      for (std::size_t i = 0; i < drives_.size(); ++i)
        if (letter(drives_[i]) == want) {
          selectedDrive_ = i;
          break;
        }
  }
  ContentChanged();
  // The path box takes the directory box's colour.
  SetWaiting(drivesWaiting_, false, false, rowsWaiting_);
}

void RemoteBrowserModel::RowsAnswered() {
  SetWaiting(drivesWaiting_, dirsWaiting_, pathWaiting_, false);
}

bool RemoteBrowserModel::InsertRow(std::size_t pos, browse::FileRow row) {
  if (!keys_.Insert(row.key)) return false;
  pos = std::min(pos, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(row));
  rowEvents.Inserted(pos);
  return true;
}

std::optional<std::size_t> RemoteBrowserModel::FindRow(const std::string& key, std::size_t hint) const {
  if (!keys_.Contains(key)) return std::nullopt;
  const std::size_t n = rows_.size();
  if (hint >= n) hint = n ? n - 1 : 0;
  // Outward from the hint: a row out of place is usually near where the sender lists it.
  for (std::size_t d = 0; d < n; ++d) {
    if (hint + d < n && rows_[hint + d].key == key) return hint + d;
    if (d && d <= hint && rows_[hint - d].key == key) return hint - d;
    if (hint + d >= n && d > hint) break;
  }
  return std::nullopt;
}

void RemoteBrowserModel::SetCell(std::size_t hint, const std::string& key, int column, const std::string& text) {
  const auto pos = FindRow(key, hint);
  if (!pos) return;
  auto& r = rows_[*pos];
  std::string* cell = column == 1 ? &r.size : column == 2 ? &r.type : column == 3 ? &r.modified : nullptr;
  if (!cell || *cell == text) return;
  *cell = text;
  rowEvents.Changed(*pos);
}

}  // namespace qor::windows
