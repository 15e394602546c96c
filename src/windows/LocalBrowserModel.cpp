#include "windows/LocalBrowserModel.h"

#include "databank/Databank.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <algorithm>
#include <ctime>

namespace qor::windows {
namespace {

std::string RootOf(char letter) { return std::string(1, letter) + ":\\"; }

// Joins a directory path and a name with exactly one backslash.
std::string Join(const std::string& dir, std::string_view name) {
  std::string r = dir;
  if (r.empty() || r.back() != '\\') r.push_back('\\');
  r.append(name);
  return r;
}

// "X:\a\.\b\..\c\" -> "X:\a\c": one form per directory, so that paths compare and the
// directory list shows no closing backslash except at a root.
std::string Normalize(std::string_view full) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
  std::vector<std::string> parts;
  std::size_t i = 3;
  while (i <= full.size()) {
    std::size_t j = full.find('\\', i);
    if (j == std::string_view::npos) j = full.size();
    const std::string_view part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = j + 1;
  }
  std::string r = RootOf(letter);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) r.push_back('\\');
    r += parts[k];
  }
  return r;
}

bool NameLess(const std::string& a, const std::string& b) {
  const std::string ua = host::Upper(a), ub = host::Upper(b);
  return ua != ub ? ua < ub : a < b;
}

}  // namespace

std::string FileTypeText(const std::string& name, const std::string& fullPath) {
  const auto dot = name.find('.');
  if (dot != std::string::npos) return host::Upper(std::string_view(name).substr(dot + 1)) + " file";
  if (db::IsMarkedDatabank(fullPath)) return "QOR databank";
  return "Unkown";
}

std::string ModifiedText(long long epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char buf[32];
  std::strftime(buf, sizeof buf, "%m-%d-%Y %H:%M:%S", &tm);
  return buf;
}

LocalBrowserModel::LocalBrowserModel()
    : ChildWindow(WindowKind::LocalBrowser),
      selection([this] { return rows_.size(); }, [this](std::size_t i) -> const std::string& { return rows_[i].key; }) {}

bool LocalBrowserModel::MainAreaEnabled() const { return host::Upper(host::Trim(forUser_)) == "LOCAL"; }

void LocalBrowserModel::Innit() {
  driveEntries_.clear();
  for (char d : host::DriveLetters()) driveEntries_.push_back(std::string(1, static_cast<char>(std::tolower(d))) + ":");
  const auto letters = host::DriveLetters();
  if (!letters.empty() && std::find(letters.begin(), letters.end(), drive_) == letters.end()) drive_ = letters.front();
  ChooseDrive(drive_);
}

void LocalBrowserModel::ChooseDrive(char letter) {
  const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (host::DriveTarget(d).empty()) return;
  auto it = driveDirs_.find(d);
  const std::string target = it != driveDirs_.end() ? it->second : RootOf(d);
  // A drive whose remembered directory went away falls back to its root.
  if (!ListDirectory(target) && !ListDirectory(RootOf(d))) return;
}

std::string LocalBrowserModel::Resolve(const std::string& where) const {
  if (where.empty()) return {};
  if (where.size() >= 2 && where[1] == ':' && (where.size() == 2 || where[2] == '\\')) return Normalize(where.size() == 2 ? where + "\\" : where);
  if (dirPath_.empty()) return {};
  if (where == "\\") return dirPath_.substr(0, 3);
  if (where == ".") return dirPath_;
  if (where == "..") return Normalize(dirPath_ + "\\..");
  // A bare subdirectory name; anything with a backslash is taken below the current directory.
  return Normalize(Join(dirPath_, where));
}

void LocalBrowserModel::ChangeDirectory(const std::string& where) {
  const std::string target = Resolve(where);
  if (!target.empty()) ListDirectory(target);
}

void LocalBrowserModel::Relist() {
  if (!dirPath_.empty()) ListDirectory(dirPath_);
}

bool LocalBrowserModel::ListDirectory(const std::string& path) {
  auto entries = host::List(path);
  if (!entries) return false;
  std::vector<std::string> dirs, files;
  std::vector<const host::DirEntry*> fileEntries;
  for (const auto& e : *entries) {
    if (e.name.empty()) continue;
    if (e.isDir) dirs.push_back(e.name);
    else fileEntries.push_back(&e);
  }
  std::sort(dirs.begin(), dirs.end(), NameLess);
  std::sort(fileEntries.begin(), fileEntries.end(), [](auto* a, auto* b) { return NameLess(a->name, b->name); });

  dirPath_ = path;
  drive_ = path[0];
  driveDirs_[drive_] = path;
  subdirPaths_.clear();
  subdirNames_ = dirs;
  for (const auto& d : dirs) subdirPaths_.push_back(Join(path, d));
  rows_.clear();
  rows_.reserve(fileEntries.size());
  for (const auto* e : fileEntries) {
    browse::FileRow r;
    const std::string full = Join(path, e->name);
    r.key = full + "F";
    r.text = e->name;
    r.size = std::to_string(e->size);
    r.type = FileTypeText(e->name, full);
    r.modified = ModifiedText(e->mtimeSec);
    rows_.push_back(std::move(r));
  }
  rowEvents.Reset();
  selection.Clear();
  ContentChanged();
  return true;
}

int LocalBrowserModel::DeleteSelected(Question& question) {
  if (!question.AskYesNo(kDeleteQuestion, kDeleteTitle)) return 0;
  int deleted = 0;
  for (const std::string& key : selection.Keys())
    if (host::Remove(key.substr(0, key.size() - 1))) ++deleted;
  return deleted;
}

bool LocalBrowserModel::OpenRow(std::size_t row, FileOpener& opener) const {
  if (row >= rows_.size()) return false;
  const std::string& key = rows_[row].key;
  const std::string hostPath = host::HostPath(key.substr(0, key.size() - 1));
  return !hostPath.empty() && opener.Open(hostPath);
}

}  // namespace qor::windows
