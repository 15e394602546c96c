#include "windows/LocalBrowserModel.h"

#include "browse/Protocol.h"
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
  // The rule a peer's receiver relies on to take records apart.
  if (std::string type = browse::TypeFromName(name); !type.empty()) return type;
  if (databank::IsMarkedDatabank(fullPath)) return "QOR databank";
  return "Unkown";
}

std::string SpecialTypeText(host::FileKind kind) {
  switch (kind) {
    case host::FileKind::NamedPipe: return "Named pipe";
    case host::FileKind::Device: return "Device";
    case host::FileKind::Socket: return "Socket";
    default: return {};
  }
}

std::string ModifiedText(long long epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  char buf[32];
  std::strftime(buf, sizeof buf, "%m-%d-%Y %H:%M:%S", &tm);
  return buf;
}

// A directory being listed: its reader, the names read so far, then the files in row order
// and how many of them are rows already.
//
// The names are sorted a run of a few thousand at a time as they are read, and the rows come
// from merging the runs, a batch per step: sorting a hundred thousand names at once held the
// window's thread for 30 to 50 ms.
struct LocalBrowserModel::PendingListing {
  explicit PendingListing(const std::string& p) : path(p), reader(p) {}
  std::string path;
  host::DirectoryReader reader;
  std::vector<host::DirEntry> entries;
  std::vector<std::string> keys;  // by entry: its name upper-cased, made once
  bool namesRead = false;
  // Entry numbers in sorted runs; the entries from `sorted` on are in no run yet.
  std::vector<std::size_t> order;
  std::size_t sorted = 0;
  // The merge: a heap of the runs' next places in `order`, [next, end), the least name on top.
  std::vector<std::pair<std::size_t, std::size_t>> heads;
  // Rows to select as they come (SelectByName), and how many of them are selected already.
  std::string selectName;
  std::vector<std::string> selectKeys;
  std::size_t selected = 0;

  // Name order: without case, then with it.
  bool Before(std::size_t a, std::size_t b) const {
    return keys[a] != keys[b] ? keys[a] < keys[b] : entries[a].name < entries[b].name;
  }
  // The entries read since the last run become one.
  void SortRun() {
    const std::size_t from = order.size();
    for (std::size_t i = sorted; i < entries.size(); ++i) {
      keys.push_back(host::Upper(entries[i].name));
      order.push_back(i);
    }
    sorted = entries.size();
    if (order.size() == from) return;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(from), order.end(), [this](std::size_t a, std::size_t b) { return Before(a, b); });
    heads.emplace_back(from, order.size());
  }
  bool HeadAfter(const std::pair<std::size_t, std::size_t>& x, const std::pair<std::size_t, std::size_t>& y) const {
    return Before(order[y.first], order[x.first]);
  }
  void StartMerge() {
    std::make_heap(heads.begin(), heads.end(), [this](const auto& x, const auto& y) { return HeadAfter(x, y); });
  }
  // The next file in name order, or nullptr when every name was merged.
  const host::DirEntry* NextFile() {
    const auto after = [this](const auto& x, const auto& y) { return HeadAfter(x, y); };
    while (!heads.empty()) {
      std::pop_heap(heads.begin(), heads.end(), after);
      auto& h = heads.back();
      const host::DirEntry& e = entries[order[h.first]];
      if (++h.first < h.second) std::push_heap(heads.begin(), heads.end(), after);
      else heads.pop_back();
      if (!e.name.empty() && !e.isDir) return &e;
    }
    return nullptr;
  }
};

namespace {

// Names read, or rows made, between two looks at the clock; also the least one step does.
constexpr std::size_t kBatch = 128;
// Entries of a directory that is listed at once even when a view drives the steps.
constexpr std::size_t kAtOnce = 1000;
// Names sorted together: about a millisecond's work.
constexpr std::size_t kRun = 4096;

}  // namespace

LocalBrowserModel::LocalBrowserModel()
    : ChildWindow(WindowKind::LocalBrowser),
      selection([this] { return rows_.size(); }, [this](std::size_t i) -> const std::string& { return rows_[i].key; }) {}

LocalBrowserModel::~LocalBrowserModel() = default;

void LocalBrowserModel::SetForUserText(const std::string& text) {
  if (text == forUser_) return;
  forUser_ = text;
  // A window that now serves a peer answers it with whole lists.
  if (listing_ && !MainAreaEnabled()) FinishListing();
  ContentChanged();
}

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
  const std::string path = listing_ ? listing_->path : dirPath_;
  if (!path.empty()) ListDirectory(path);
}

bool LocalBrowserModel::ListDirectory(const std::string& path) {
  auto pending = std::make_unique<PendingListing>(path);
  if (!pending->reader.Ok()) return false;
  listing_ = std::move(pending);
  if (!stepped_ || !MainAreaEnabled()) {
    FinishListing();
    return true;
  }
  // A directory of a few entries is listed at once, as without steps: only a big one is
  // worth the waiting colour.
  if (!listing_->reader.Read(listing_->entries, kAtOnce, false)) {
    FinishListing();
  } else if (!listWaits_) {
    listWaits_ = true;
    waitingChanged();
  }
  return true;
}

void LocalBrowserModel::FinishListing() {
  while (ContinueListing(std::chrono::nanoseconds::max())) {
  }
}

void LocalBrowserModel::NamesRead() {
  PendingListing& l = *listing_;
  l.namesRead = true;
  l.SortRun();
  std::vector<std::size_t> dirs;
  std::size_t files = 0;
  for (std::size_t i = 0; i < l.entries.size(); ++i) {
    const host::DirEntry& e = l.entries[i];
    if (e.name.empty()) continue;
    if (e.isDir) dirs.push_back(i);
    else ++files;
  }
  std::sort(dirs.begin(), dirs.end(), [&l](std::size_t a, std::size_t b) { return l.Before(a, b); });
  l.StartMerge();

  dirPath_ = l.path;
  drive_ = l.path[0];
  driveDirs_[drive_] = l.path;
  subdirPaths_.clear();
  subdirNames_.clear();
  for (std::size_t d : dirs) {
    subdirNames_.push_back(l.entries[d].name);
    subdirPaths_.push_back(Join(l.path, l.entries[d].name));
  }
  rows_.clear();
  rows_.reserve(files);
  rowEvents.Reset();
  selection.Clear();
  ContentChanged();
}

bool LocalBrowserModel::ContinueListing(std::chrono::nanoseconds budget) {
  if (!listing_) return false;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto spent = [&] { return budget != std::chrono::nanoseconds::max() && Clock::now() - start >= budget; };
  PendingListing& l = *listing_;
  // Names first, in batches; the rows wait until every name is in, since they come sorted.
  while (!l.namesRead) {
    const bool more = l.reader.Read(l.entries, kBatch, false);
    if (l.entries.size() - l.sorted >= kRun) l.SortRun();
    if (!more) {
      NamesRead();
      // Naming the subdirectories was this step's last work; the rows come from the next one.
      if (spent()) return true;
    } else if (spent()) {
      return true;
    }
  }
  bool more = true;
  do {
    for (std::size_t n = 0; n < kBatch; ++n) {
      const host::DirEntry* next = l.NextFile();
      if (!next) {
        more = false;
        break;
      }
      const host::DirEntry& e = *next;
      const auto info = l.reader.StatEntry(e.name);
      if (!info || info->isDir) continue;  // gone, or replaced by a directory, meanwhile
      browse::FileRow r;
      const std::string full = Join(l.path, e.name);
      r.key = full + "F";
      r.text = e.name;
      if (info->special()) {
        // Listed for what it is: it has no length, and no name rule makes it a file.
        r.type = SpecialTypeText(info->kind);
        r.regular = false;
      } else {
        r.size = std::to_string(info->size);
        r.type = FileTypeText(e.name, full);
      }
      r.modified = ModifiedText(info->mtimeSec);
      if (!l.selectName.empty() && r.text == l.selectName) l.selectKeys.push_back(r.key);
      rows_.push_back(std::move(r));
      rowEvents.Inserted(rows_.size() - 1);
    }
    if (more && l.heads.empty()) more = false;
  } while (more && !spent());
  // One notification for the rows of this step.
  rowEvents.Flush();
  if (l.selectKeys.size() > l.selected) {
    l.selected = l.selectKeys.size();
    selection.SelectKeys(l.selectKeys);
  }
  if (more) return true;
  listing_.reset();
  if (listWaits_) {
    listWaits_ = false;
    waitingChanged();
  }
  return false;
}

int LocalBrowserModel::DeleteSelected(Question& question) {
  const auto chosen = selection.Rows();
  if (chosen.empty()) {
    question.Beep();
    return 0;
  }
  std::vector<std::string> names;
  for (std::size_t i : chosen) names.push_back(rows_[i].text);
  if (!question.AskYesNo(DeleteQuestionText(names, "this computer"), kDeleteTitle)) return 0;
  std::vector<bool> gone(rows_.size(), false);
  std::vector<std::string> failed;
  int deleted = 0;
  for (std::size_t i : selection.Rows()) {
    const std::string path = rows_[i].key.substr(0, rows_[i].key.size() - 1);
    if (host::Remove(path)) ++deleted;
    else if (host::Stat(path)) {
      failed.push_back(rows_[i].text);
      continue;
    }
    gone[i] = true;  // deleted now, or already gone by other hands
  }
  // Runs of rows leave from the last to the first, so each removal names positions that the
  // ones before it did not move.
  for (std::size_t end = rows_.size(); end > 0;) {
    if (!gone[end - 1]) {
      --end;
      continue;
    }
    std::size_t first = end - 1;
    while (first > 0 && gone[first - 1]) --first;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.begin() + static_cast<std::ptrdiff_t>(end));
    rowEvents.Removed(first, end - 1);
    end = first;
  }
  selection.Prune();
  if (!failed.empty()) {
    constexpr std::size_t kNamed = 20;
    std::string text = "These files could not be deleted:";
    for (std::size_t k = 0; k < failed.size() && k < kNamed; ++k) text += "\r\n" + failed[k];
    if (failed.size() > kNamed) text += "\r\n... and " + std::to_string(failed.size() - kNamed) + " more";
    question.Tell(text, kDeleteFailedTitle);
  }
  return deleted;
}

void LocalBrowserModel::SelectByName(const std::string& name) {
  if (listing_) {
    listing_->selectName = name;
    return;
  }
  std::vector<std::string> keys;
  for (const auto& r : rows_)
    if (r.text == name) keys.push_back(r.key);
  selection.SelectKeys(keys);
}

void LocalBrowserModel::EnterSubdirectory(std::size_t index) {
  if (index < subdirNames_.size()) ChangeDirectory(subdirNames_[index]);
}

bool LocalBrowserModel::OpenRow(std::size_t row, FileOpener& opener) const {
  if (row >= rows_.size()) return false;
  const std::string& key = rows_[row].key;
  const std::string hostPath = host::HostPath(key.substr(0, key.size() - 1));
  return !hostPath.empty() && opener.Open(hostPath);
}

}  // namespace qor::windows
