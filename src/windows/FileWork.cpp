/*
 * Asks the user for a name, sends a new-folder or rename request to the transfer service under a
 * fresh job, and keeps track of those jobs until their records settle. The F7 and F2 entry points
 * first check the browser: a computer must be chosen, exactly one row selected, or a real
 * subdirectory named. If a check fails they beep. Otherwise NewFolderIn or RenameItem gets the
 * name through AskNewName, joins it onto the directory and hands the ask to Send, which stamps a
 * job id, requests it and announces it as pending. A remote browser is given that id to follow;
 * polled with a JobSource, FollowedJobs::TakeEnded hands back each settled job once, and
 * FailureText puts the failed ones into one notice.
 */
#include "windows/FileWork.h"

#include "browse/PendingFiles.h"
#include "host/FileNames.h"
#include "browse/FileRow.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "windows/LocalBrowserModel.h"
#include "windows/RemoteBrowserModel.h"

#include <algorithm>

namespace qor::windows {

std::optional<std::string> AskNewName(Question& question, const std::string& prompt, const std::string& title,
                                      const std::string& initial) {
  const std::optional<std::string> typed = question.AskText(prompt, title, initial);
  // Leaving the name unchanged counts as cancelling, so a rename to the same name never reaches
  // the service.
  if (!typed || *typed == initial) return std::nullopt;
  // A non-empty text from NameProblem is the reason for the refusal; the warning quotes the typed
  // name and then gives that reason.
  if (const std::string why = host::NameProblem(*typed); !why.empty()) {
    question.Warn("\"" + host::Printable(*typed) + "\" " + why + ". Nothing was changed.", title);
    return std::nullopt;
  }
  return typed;
}

std::vector<FollowedJobs::Ended> FollowedJobs::TakeEnded(JobSource* source) {
  std::vector<Ended> out;
  // When there is no source or nothing is followed, seen_ is left alone, so the next call still
  // compares against the last reading taken.
  if (!source || jobs_.empty()) return out;
  const auto snapshot = source->Latest();
  // A reading is scanned only once. A job still running stays in jobs_ and is looked at again when
  // a newer generation arrives.
  if (!snapshot || snapshot->generation == seen_) return out;
  seen_ = snapshot->generation;
  for (const auto& rec : snapshot->records) {
    const auto it = jobs_.find(rec.id);
    // Skips ids this object does not follow and records not yet settled. A settled job is moved
    // out and erased, so it is reported only once.
    if (it == jobs_.end() || !rec.Settled()) continue;
    out.push_back({std::move(it->second), rec});
    jobs_.erase(it);
  }
  return out;
}

std::string FollowedJobs::FailureText(const std::vector<Ended>& ended) {
  std::string text;
  for (const auto& e : ended) {
    // Arrived counts as done. Every other ended job is listed with its reason, or with its state's
    // name when there is no reason, e.g. "Not done: New folder C:\x\n on pc1 (reason); Rename
    // C:\x\a.txt to b.txt on pc2 (state)".
    if (e.record.state == transfer::JobRecord::State::Arrived) continue;
    text += (text.empty() ? "Not done: " : "; ") + e.job.what + " on " + e.job.computer + " (" +
            (e.record.reason.empty() ? std::string(transfer::StateName(e.record.state)) : e.record.reason) + ")";
  }
  return text;
}

namespace {

// dir + name with one backslash between, whether dir ends with one (a root, a remote path) or not.
std::string Join(const std::string& dir, const std::string& name) {
  // Join("C:\", "a") gives "C:\a", Join("C:\x", "a") gives "C:\x\a", and an empty dir gives just
  // "a".
  return dir.empty() || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

std::string WithoutClosingBackslash(std::string dir) {
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

}  // namespace

FileWorkController::FileWorkController(browse::WindowSet& windows, browse::Messenger& messenger, Question& question)
    : windows_(windows), messenger_(messenger), question_(question) {}

std::string FileWorkController::Send(browse::TransferAsk ask) {
  // Every request gets a new id derived from this computer's id, overwriting any jobId in the
  // caller's options. The ask is taken by value, so this change stays local.
  ask.options.jobId = transfer::NewJobId(messenger_.LocalId());
  messenger_.Request(ask);
  browse::AnnouncePendingFile(windows_, messenger_, ask.computer, ask.toPath, ask);
  return ask.options.jobId;
}

bool FileWorkController::NewFolderIn(const std::string& computer, const std::string& directory,
                                     RemoteBrowserModel* follower) {
  // The computer is checked after trimming. An empty one, or an empty directory, means nothing is
  // asked and the call returns false.
  if (host::Trim(computer).empty() || directory.empty()) {
    question_.Beep();
    return false;
  }
  const auto name = AskNewName(question_, "Name of the new folder in " + directory + " on " + computer + ":",
                               kNewFolderTitle, "New folder");
  if (!name) return false;
  const std::string path = Join(directory, *name);
  // MakeFolder has no source path; the new folder's full path travels as the destination.
  const std::string id = Send({browse::TransferAsk::Kind::MakeFolder, computer, {}, messaging::kPlainPath, path, {}});
  // The directory is passed without its closing backslash, as FollowedJobs::Job::directory
  // expects.
  if (follower) follower->Follow(id, {"New folder " + path, computer, WithoutClosingBackslash(directory)});
  return true;
}

bool FileWorkController::RenameItem(const std::string& computer, const std::string& path, bool folder,
                                    RemoteBrowserModel* follower) {
  // The old name is the initial text, so an untouched answer sends nothing. The new path stays in
  // the same directory, so a rename never moves the item.
  const std::string directory(host::DirectoryPart(path));
  const std::string old(host::FileNamePart(path));
  const auto name = AskNewName(question_, std::string("New name of the ") + (folder ? "folder " : "file ") + path +
                                              " on " + computer + ":",
                               kRenameTitle, old);
  if (!name) return false;
  const std::string to = Join(directory, *name);
  const std::string id = Send({browse::TransferAsk::Kind::Rename, computer, path, messaging::kPlainPath, to, {}});
  if (follower) follower->Follow(id, {"Rename " + path + " to " + *name, computer, WithoutClosingBackslash(directory)});
  return true;
}

bool FileWorkController::NewFolder(const LocalBrowserModel& browser) {
  // The comma expression beeps, then returns false.
  if (!browser.MainAreaEnabled()) return question_.Beep(), false;
  return NewFolderIn(messenger_.LocalId(), browser.DirPath(), nullptr);
}

bool FileWorkController::NewFolder(RemoteBrowserModel& browser) {
  const std::string computer(host::Trim(browser.NodesText()));
  if (computer.empty()) {
    question_.Warn("No computer is chosen under \"Browse on:\": no folder was made.", kNewFolderTitle);
    return false;
  }
  return NewFolderIn(computer, browser.PathText(), &browser);
}

bool FileWorkController::Rename(const LocalBrowserModel& browser, const std::optional<std::string>& folder) {
  if (!browser.MainAreaEnabled()) return question_.Beep(), false;
  if (folder) {
    // Only a subdirectory of the directory shown: not the directory itself, nor one above it.
    const auto& subdirs = browser.SubdirectoryPaths();
    // The folder must equal one of SubdirectoryPaths exactly, as a string.
    if (std::find(subdirs.begin(), subdirs.end(), *folder) == subdirs.end()) return question_.Beep(), false;
    return RenameItem(messenger_.LocalId(), *folder, true, nullptr);
  }
  const auto rows = browser.selection.Rows();
  if (rows.size() != 1) return question_.Beep(), false;
  // The row key without its last character is the file's path, which is also how DragEntries reads
  // it.
  const std::string& key = browser.Rows()[rows.front()].key;
  return RenameItem(messenger_.LocalId(), key.substr(0, key.size() - 1), false, nullptr);
}

bool FileWorkController::Rename(RemoteBrowserModel& browser, const std::optional<std::size_t>& directoryEntry) {
  const std::string computer(host::Trim(browser.NodesText()));
  if (computer.empty()) return question_.Beep(), false;
  if (directoryEntry) {
    // An index past the directory box's entries beeps instead of reading out of range.
    if (*directoryEntry >= browser.Directories().size()) return question_.Beep(), false;
    const std::string& e = browser.Directories()[*directoryEntry];
    // Refuses entries naming the directory itself, its parent or the placeholder, and any entry
    // containing a backslash, which is more than one subdirectory name.
    if (e == "\\" || e == "." || e == ".." || e == "[no directories]" || e.find('\\') != std::string::npos)
      return question_.Beep(), false;
    return RenameItem(computer, Join(browser.PathText(), e), true, &browser);
  }
  const auto rows = browser.selection.Rows();
  if (rows.size() != 1 || browse::IsPlaceholder(browser.Rows()[rows.front()])) return question_.Beep(), false;
  return RenameItem(computer, Join(browser.PathText(), browser.Rows()[rows.front()].text), false, &browser);
}

}  // namespace qor::windows
