#include "windows/DropController.h"

#include "windows/DirectoryKey.h"
#include "browse/PendingFiles.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "transfer/JobRecord.h"
#include "windows/DragData.h"

#include <optional>
#include <set>
#include <utility>

namespace qor::windows {
namespace {

// One drop's destination directory: which names are taken there (files already there, and
// the copies this drop has planned), and the user's answer for all, once given.
class Destination {
 public:
  using Exists = std::function<bool(const std::string& name)>;
  Destination(std::string dir, Exists exists) : dir_(std::move(dir)), exists_(std::move(exists)) {}

  // The name to copy to and what the service is to do should a file of that name be there by
  // then; nothing when the user skips the file.
  struct Choice {
    std::string name;
    std::string ifExists;
  };
  std::optional<Choice> Choose(const std::string& name, bool moreToCome, Question& question) {
    auto taken = [this](const std::string& n) { return planned_.count(host::Upper(n)) > 0 || exists_(n); };
    // A name that is free now may not be by the time the copy lands (another copy, a listing
    // that was old): what is there then is kept, never replaced unasked.
    Choice chosen{name, "KeepBoth"};
    if (taken(name)) {
      const std::string free = FreeName(name, taken);
      Overwrite choice;
      if (all_) {
        choice = *all_;
      } else {
        const OverwriteAnswer a = question.AskOverwrite(dir_ + name, free, moreToCome);
        choice = a.choice;
        if (a.applyToAll) all_ = a.choice;
      }
      if (choice == Overwrite::Skip) return std::nullopt;
      if (choice == Overwrite::KeepBoth) chosen.name = free;
      else chosen.ifExists = "Replace";
    }
    planned_.insert(host::Upper(chosen.name));
    return chosen;
  }

 private:
  std::string dir_;
  Exists exists_;
  std::set<std::string> planned_;  // upper-cased: Windows names ignore letter case
  std::optional<Overwrite> all_;
};

// The is-this-computer test of transfers, against the messenger's LocalId.
bool IsHere(std::string_view computer, const std::string& localId) {
  const std::string k = Key(computer);
  return k == messaging::kUnspecifiedComputer || k == Key(localId);
}

// "C:\x\pipe (a named pipe)" for a source of this computer that is no file to copy: opening a
// named pipe waits for a writer, and a device or a socket has no end.
std::optional<std::string> NotAFile(const std::string& path) {
  const auto info = host::Stat(path);
  if (!info || !info->special()) return std::nullopt;
  return path + " (" + host::KindPhrase(info->kind) + ")";
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::string ha = host::HostPath(a), hb = host::HostPath(b);
  return !ha.empty() && ha == hb;
}

}  // namespace

std::vector<std::string> DragEntries(const LocalBrowserModel& browser) {
  std::vector<std::string> entries;
  for (std::size_t i : browser.selection.Rows()) {
    const std::string& key = browser.Rows()[i].key;
    entries.push_back(key.substr(0, key.size() - 1));
  }
  return entries;
}

std::vector<std::string> DragEntries(const RemoteBrowserModel& browser) {
  std::vector<std::string> entries;
  const std::string computer(host::Trim(browser.NodesText()));
  for (std::size_t i : browser.selection.Rows()) {
    const std::string& key = browser.Rows()[i].key;
    entries.push_back("qor://" + computer + "/" + browser.PathText() + key.substr(0, key.size() - 1));
  }
  return entries;
}

std::string FreeName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  // The extension runs from the first dot, as the type column reads it; a leading dot starts
  // a hidden file's name, not its extension.
  const auto dot = name.find('.', 1);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  for (int n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!taken(candidate)) return candidate;
  }
}

DropController::DropController(browse::WindowSet& windows, browse::Messenger& messenger, Question& question)
    : windows_(windows), messenger_(messenger), question_(question) {}

std::vector<std::string> DropController::Read(const DroppedData& data) {
  if (!data.hasUriList) return ReadTextDragData(data.text);
  UriListEntries list = ReadUriList(data.uriList);
  if (!list.refused.empty()) {
    std::string text = "These files lie on no drive of this computer and were not copied:";
    for (const auto& r : list.refused) text += "\r\n" + r;
    question_.Warn(text, kRefusalTitle);
  }
  return std::move(list.entries);
}

void DropController::Announce(const std::string& computer, const std::string& path,
                              const std::optional<browse::TransferAsk>& ask) {
  browse::AnnouncePendingFile(windows_, messenger_, computer, path, ask);
}

browse::TransferOptions DropController::JobOptions(const std::string& ifExists) {
  return {transfer::NewJobId(messenger_.LocalId()), ifExists};
}

void DropController::TellBadNames(const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  std::string text = "These entries do not end in a file name and were not copied:";
  for (const auto& e : entries) text += "\r\n" + e;
  question_.Warn(text, kRefusalTitle);
}

void DropController::TellNotFiles(const std::vector<std::string>& entries) {
  if (entries.empty()) return;
  std::string text = "These are no ordinary files and were not copied:";
  for (const auto& e : entries) text += "\r\n" + e;
  question_.Warn(text, kRefusalTitle);
}

void DropController::PasteOnLocal(const LocalBrowserModel& target) {
  if (cut_.empty()) return question_.Beep();
  DropOnLocal(target, std::exchange(cut_, {}), true);
}

void DropController::PasteOnRemote(const RemoteBrowserModel& target) {
  if (cut_.empty()) return question_.Beep();
  DropOnRemote(target, std::exchange(cut_, {}), true);
}

void DropController::DropOnLocal(const LocalBrowserModel& target, const std::vector<std::string>& entries, bool move) {
  const std::string dir = target.DirPath();
  if (dir.empty()) {
    question_.Beep();
    return;
  }
  const std::string localId = messenger_.LocalId();
  // The backslash goes in also after a root ("C:\" gives "C:\\name"): the status window
  // expects arrivals in the directory path with a backslash appended.
  const std::string prefix = dir + "\\";
  Destination destination(prefix, [&](const std::string& name) { return host::Stat(prefix + name).has_value(); });
  std::vector<std::string> badNames, notFiles;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    const std::string name = EntryFileName(entry);
    if (!IsPlainFileName(name)) {
      badNames.push_back(entry);
      continue;
    }
    const bool local = IsLocalEntry(entry);
    // The source's path when it lies on this computer.
    std::string here = local ? entry : std::string();
    if (const messaging::UrlParts url = messaging::ParseUrl(entry); !local && IsHere(url.Computer, localId)) here = url.Path;
    if (!here.empty()) {
      if (auto why = NotAFile(here)) {
        notFiles.push_back(std::move(*why));
        continue;
      }
      // A file dropped into its own directory would be copied onto itself: nothing to do.
      if (SameFile(here, prefix + name)) continue;
    }
    const auto chosen = destination.Choose(name, i + 1 < entries.size(), question_);
    if (!chosen) continue;
    // Both ends here or not, the transfer service copies it, away from this window, under a
    // job the status windows follow to its end.
    const browse::TransferAsk ask{browse::TransferAsk::Kind::Download,
                                  local ? localId : "",
                                  entry,
                                  local ? messaging::kPlainPath : messaging::kPathIsUrl,
                                  prefix + chosen->name,
                                  JobOptions(chosen->ifExists),
                                  move};
    messenger_.Request(ask);
    Announce(localId, ask.toPath, ask);
  }
  TellBadNames(badNames);
  TellNotFiles(notFiles);
}

void DropController::DropOnRemote(const RemoteBrowserModel& target, const std::vector<std::string>& entries, bool move) {
  const std::string computer = target.NodesText();
  if (host::Trim(computer).empty()) {
    question_.Warn(kNoComputerRefusal, kRefusalTitle);
    return;
  }
  const std::string dir = target.PathText();
  const std::string localId = messenger_.LocalId();
  const bool here = IsHere(computer, localId);
  Destination destination(dir, [&](const std::string& name) {
    // This computer browsed through the protocol is checked on the disk; another one by the
    // listing the window shows of that directory.
    if (here) return host::Stat(dir + name).has_value();
    for (const auto& row : target.Rows())
      if (!browse::IsPlaceholder(row) && host::EqualsNoCase(row.text, name)) return true;
    return false;
  });
  std::vector<std::string> badNames, notFiles;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    std::string from;
    if (IsLocalEntry(entry)) {
      from = entry;
    } else {
      const messaging::UrlParts url = messaging::ParseUrl(entry);
      if (Key(url.Computer) != Key(localId)) {
        question_.Warn(kRemoteToRemoteRefusal, kRefusalTitle);
        continue;
      }
      from = url.Path;
    }
    const std::string name = EntryFileName(entry);
    if (!IsPlainFileName(name)) {
      badNames.push_back(entry);
      continue;
    }
    if (auto why = NotAFile(from)) {
      notFiles.push_back(std::move(*why));
      continue;
    }
    if (here && SameFile(from, dir + name)) continue;
    const auto chosen = destination.Choose(name, i + 1 < entries.size(), question_);
    if (!chosen) continue;
    const std::string to = dir + chosen->name;
    // Also when the remote browser shows this computer: the service copies, under a job.
    const browse::TransferAsk ask{
        browse::TransferAsk::Kind::Upload, computer, from, messaging::kPlainPath, to, JobOptions(chosen->ifExists), move};
    messenger_.Request(ask);
    Announce(computer, to, ask);
  }
  TellBadNames(badNames);
  TellNotFiles(notFiles);
}

}  // namespace qor::windows
