#include "windows/RemoteBrowserModel.h"

#include "browse/Protocol.h"

namespace qor::windows {

RemoteBrowserModel::RemoteBrowserModel(browse::Messenger& messenger)
    : ChildWindow(WindowKind::RemoteBrowser),
      selection([this] { return rows_.size(); }, [this](std::size_t i) -> const std::string& { return rows_[i].key; }),
      messenger_(messenger) {}

void RemoteBrowserModel::Innit(const std::vector<std::string>* firstStatusNodes) {
  if (firstStatusNodes) {
    nodeChoices_ = *firstStatusNodes;
    ContentChanged();
  }
}

void RemoteBrowserModel::SetNodeChoices(std::vector<std::string> nodes) {
  nodeChoices_ = std::move(nodes);
  nodesText_.clear();
  ContentChanged();
}

void RemoteBrowserModel::Send(const std::string& text) { messenger_.Send(nodesText_, text); }

void RemoteBrowserModel::SetWaiting(bool drives, bool dirs, bool path, bool rows) {
  const bool changed = drives != drivesWaiting_ || dirs != dirsWaiting_ || path != pathWaiting_ || rows != rowsWaiting_;
  drivesWaiting_ = drives;
  dirsWaiting_ = dirs;
  pathWaiting_ = path;
  rowsWaiting_ = rows;
  if (changed) waitingChanged();
}

void RemoteBrowserModel::ChooseNode(const std::string& computer) {
  nodesText_ = computer;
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
  Send(browse::DirectoryRequest(directory));
  SetWaiting(drivesWaiting_, true, true, true);
}

void RemoteBrowserModel::PressEnter() { SendDirectory(pathText_); }

void RemoteBrowserModel::OpenDirectoryEntry(std::size_t index) {
  if (index < directories_.size()) SendDirectory(directories_[index]);
}

int RemoteBrowserModel::DeleteSelected(Question& question) {
  if (!question.AskYesNo(kDeleteQuestion, kDeleteTitle)) return 0;
  int sent = 0;
  for (std::size_t i : selection.Rows()) {
    messenger_.RequestDelete(nodesText_, pathText_ + rows_[i].text);
    ++sent;
  }
  return sent;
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
}

void RemoteBrowserModel::Refresh() { SendDirectory(listedPath_.empty() ? pathText_ : listedPath_); }

void RemoteBrowserModel::DirectoriesAnswered() {
  listedPath_ = pathText_;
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
