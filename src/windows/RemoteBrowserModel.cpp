#include "windows/RemoteBrowserModel.h"

#include "browse/Protocol.h"

namespace qor::windows {

RemoteBrowserModel::RemoteBrowserModel(browse::Messenger& messenger) : messenger_(messenger) {}

void RemoteBrowserModel::Innit(const std::vector<std::string>* firstStatusNodes) {
  if (firstStatusNodes) nodeChoices_ = *firstStatusNodes;
}

void RemoteBrowserModel::SetNodeChoices(std::vector<std::string> nodes) {
  nodeChoices_ = std::move(nodes);
  nodesText_.clear();
  Changed();
}

void RemoteBrowserModel::Send(const std::string& text) { messenger_.Send(nodesText_, text); }

void RemoteBrowserModel::ChooseNode(const std::string& computer) {
  nodesText_ = computer;
  Send(browse::kAccessPlease);
  rowsWaiting_ = drivesWaiting_ = dirsWaiting_ = pathWaiting_ = true;
  Changed();
}

std::string RemoteBrowserModel::DriveText() const {
  return selectedDrive_ && *selectedDrive_ < drives_.size() ? drives_[*selectedDrive_] : std::string();
}

void RemoteBrowserModel::SelectDrive(std::size_t index) {
  if (index >= drives_.size()) return;
  selectedDrive_ = index;
  Send(browse::DriveRequest(drives_[index]));
  rowsWaiting_ = dirsWaiting_ = pathWaiting_ = true;
  Changed();
}

void RemoteBrowserModel::SetPathText(const std::string& path) {
  pathText_ = path;
  if (pathText_.empty() || pathText_.back() != '\\') pathText_.push_back('\\');
  Changed();
}

void RemoteBrowserModel::SendDirectory(const std::string& directory) {
  Send(browse::DirectoryRequest(directory));
  rowsWaiting_ = dirsWaiting_ = pathWaiting_ = true;
  Changed();
}

void RemoteBrowserModel::PressEnter() { SendDirectory(pathText_); }

void RemoteBrowserModel::OpenDirectoryEntry(std::size_t index) {
  if (index < directories_.size()) SendDirectory(directories_[index]);
}

int RemoteBrowserModel::DeleteSelected(Question& question) {
  if (!question.AskYesNo(kDeleteQuestion, kDeleteTitle)) return 0;
  int sent = 0;
  for (std::size_t i : selected_) {
    if (i >= rows_.size()) continue;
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

void RemoteBrowserModel::ClearRows() {
  rows_.clear();
  keys_.clear();
  selected_.clear();
  Changed();
}

void RemoteBrowserModel::DrivesAnswered() {
  drivesWaiting_ = false;
  Changed();
}

void RemoteBrowserModel::DirectoriesAnswered() {
  dirsWaiting_ = false;
  pathWaiting_ = dirsWaiting_;  // the path box takes the directory box's colour
  Changed();
}

void RemoteBrowserModel::RowsAnswered() {
  rowsWaiting_ = false;
  Changed();
}

bool RemoteBrowserModel::InsertRow(std::size_t pos, browse::FileRow row) {
  if (!keys_.insert(row.key).second) return false;
  pos = std::min(pos, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(row));
  return true;
}

void RemoteBrowserModel::SetCell(std::size_t pos, int column, const std::string& text) {
  if (pos >= rows_.size()) return;
  auto& r = rows_[pos];
  if (column == 1) r.size = text;
  else if (column == 2) r.type = text;
  else if (column == 3) r.modified = text;
}

}  // namespace qor::windows
