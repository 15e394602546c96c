#include "organizer/OpenFrame.h"

#include "browse/PendingFiles.h"
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "transfer/JobRecord.h"

#include <algorithm>

namespace qor::organizer {
namespace {

constexpr const char* kCommandSets = "General command sets";

std::string Key(std::string_view s) { return host::Upper(host::Trim(s)); }

bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A name that can stand for a file of its own in a folder here: the host would read a slash
// or ".." as a way into another folder, and the rest are what Windows keeps out of names.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && !HasControl(name) &&
         name.find_first_of("/\\:*?\"<>|") == std::string_view::npos;
}

}  // namespace

std::vector<std::string> RegisteredApplications() {
  std::vector<std::string> apps;
  for (const auto& line : databank::AllLines(status::StatusPath())) {
    const auto at = host::Upper(line.key).find("PATH");
    if (at != std::string::npos) apps.emplace_back(host::Trim(std::string_view(line.key).substr(0, at)));
  }
  return apps;
}

OpenFrame::OpenFrame(browse::Messenger& messenger, browse::WindowSet& windows)
    : messenger_(messenger), windows_(windows) {}

void OpenFrame::InnitOpenBox() {
  if (!advanced_) {
    applications_.clear();
    application_.clear();
    const std::string prefix = databank::Query(databank::kFileLoc, kCommandSets);
    const auto slash = prefix.rfind('\\');
    // Without a prefix there is no folder of command sets: the list stays empty.
    if (slash != std::string::npos) {
      const std::string namePrefix = host::Upper(prefix.substr(slash + 1));
      std::vector<std::string> names;
      if (auto entries = host::List(prefix.substr(0, slash))) {
        for (const auto& e : *entries)
          if (!e.isDir && !e.hidden && host::Upper(e.name).rfind(namePrefix, 0) == 0) names.push_back(e.name);
      }
      // In the order a file list shows them: by name, without regard to case.
      std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = host::Upper(a), ub = host::Upper(b);
        return ua != ub ? ua < ub : a < b;
      });
      for (const auto& n : names) {
        std::string app = n.substr(namePrefix.size());
        if (const auto dot = app.rfind('.'); dot != std::string::npos) app.erase(dot);
        applications_.push_back(std::move(app));
      }
    }
  } else {
    for (auto& app : RegisteredApplications()) applications_.push_back(std::move(app));
  }
  changed();
}

void OpenFrame::FilesClicked(const std::vector<std::string>& selectedFiles) {
  if (selectedFiles.size() == 1) {
    enabled_ = true;
    file_ = selectedFiles.front();
  } else if (selectedFiles.size() > 1) {
    enabled_ = false;
  }
  // A file of this computer can only be opened here.
  if (messaging::ParseUrl(file_).Computer == messenger_.LocalId()) {
    remoteEnabled_ = false;
    here_ = true;
  } else {
    remoteEnabled_ = true;
  }
  changed();
}

void OpenFrame::ChooseHere() {
  here_ = true;
  changed();
}

void OpenFrame::ChooseRemote() {
  if (!remoteEnabled_) return;
  here_ = false;
  changed();
}

void OpenFrame::SetAdvanced(bool on) {
  advanced_ = on;
  InnitOpenBox();
}

void OpenFrame::ChooseApplication(const std::string& name) {
  application_ = name;
  commands_.clear();
  const std::string commandSet = databank::Query(databank::kFileLoc, kCommandSets) + name + ".nfo";
  const int n = databank::NextSerial(commandSet, "Command") - 1;
  std::vector<std::string> all;
  for (int k = 1; k <= n; ++k) {
    std::string cmd = databank::Query(commandSet, "Command" + std::to_string(k));
    if (advanced_ || cmd.find("aFile") != std::string::npos || cmd.find("theFile") != std::string::npos)
      commands_.push_back(cmd);
    all.push_back(std::move(cmd));
  }
  // An application none of whose commands names a file still offers them all.
  if (commands_.empty()) commands_ = std::move(all);
  changed();
}

void OpenFrame::Refuse(const std::string& why, std::string say) {
  cfp::LogCfp("Open now: nothing sent: " + why);
  SetNotice(std::move(say));
}

void OpenFrame::SetNotice(std::string text) {
  if (text == notice_) return;
  notice_ = std::move(text);
  changed();
}

void OpenFrame::SetCommandText(const std::string& text) {
  command_ = text;
  changed();
}

OpenOutcome OpenFrame::OpenNow() {
  // Nothing to send before an application is chosen; the command box stays as typed.
  if (host::Trim(application_).empty()) {
    Refuse("no application chosen", "Not opened: choose an application under \"Open with:\" first.");
    return OpenOutcome::Refused;
  }
  const messaging::UrlParts url = messaging::ParseUrl(file_);
  if (command_.find(',') == std::string::npos) {
    command_ += ", ";
    changed();
  }
  const std::string localId = messenger_.LocalId();
  const std::string& computer = url.Computer;
  // The command travels as one line of the console's queue, and the computer inside its
  // brackets: a line end or a bracket from a reference (which any computer may have written)
  // would add commands of its own or send this one to another program.
  if (HasControl(url.Path) || HasControl(computer) || computer.find_first_of("[]") != std::string::npos) {
    Refuse("the file's reference holds a line end, another control character or a bracket: " + file_,
           "Not opened: the file's reference holds a line end, a control character or a bracket.");
    return OpenOutcome::Refused;
  }
  const std::string head = application_ + ":" + command_;
  if (HasControl(head)) {
    Refuse("the application or command holds a line end or another control character",
           "Not opened: the application or the command holds a line end or a control character.");
    return OpenOutcome::Refused;
  }
  if (!here_) {
    SetNotice({});
    Send(computer, head + url.Path);
    return OpenOutcome::Sent;
  }
  if (Key(computer) == Key(localId)) {
    SetNotice({});
    Send(localId, head + url.Path);
    return OpenOutcome::Sent;
  }
  // Opened here, the file is a copy fetched into the program directory, and the command
  // names that copy: the other computer's path means nothing here. The copies have a folder
  // of their own there, so that another computer's "STATUS" or "Collection1" never replaces
  // this program's own.
  const std::string name(host::FileNamePart(url.Path));
  if (!IsPlainFileName(name)) {
    Refuse("the file's name cannot be a file of the program directory: " + file_,
           "Not opened here: \"" + name + "\" cannot be the name of a file on this computer.");
    return OpenOutcome::Refused;
  }
  const std::string folder = databank::ProgramDirectory() + "\\" + kOpenedFolder;
  if (!host::IsDirectory(folder) && !host::MakeDirectories(folder)) {
    Refuse("cannot make the folder " + folder + " for the copy of " + file_,
           "Not opened: the folder " + folder + " for copies of other computers' files cannot be made.");
    return OpenOutcome::Failed;
  }
  const std::string localPath = folder + "\\" + name;
  const std::optional<Stamp> before = StampOf(localPath);
  // A job of its own, as a dragged file's, so that the status windows show its progress and
  // how it ended; an earlier copy under the same name gives way to it.
  const browse::TransferAsk ask{browse::TransferAsk::Kind::Download, computer, url.Path, messaging::kPlainPath,
                                localPath, {transfer::NewJobId(localId), "Replace"}};
  messenger_.Request(ask);
  browse::AnnouncePendingFile(windows_, messenger_, localId, localPath, ask);
  waiting_.push_back({localPath, head + localPath, before, host::MonotonicSeconds() + kArrivalWaitSeconds,
                      ask.options.jobId});
  if (jobs_) jobs_->Wake();
  SetNotice("Fetching " + name + " from " + computer + " first: it opens here once it has arrived.");
  CheckArrivals();  // a copy made at once (from this computer under another name) goes now
  return OpenOutcome::Waiting;
}

std::size_t OpenFrame::CheckArrivals() {
  const double now = host::MonotonicSeconds();
  const std::shared_ptr<const windows::JobSnapshot> jobs = jobs_ && !waiting_.empty() ? jobs_->Latest() : nullptr;
  // The record under the copy's job id, when it is one for the copy's path (a record is any
  // computer's writing: one for another file is not this job's).
  auto recordOf = [&](const Waiting& w) -> const transfer::JobRecord* {
    if (!jobs || w.jobId.empty()) return nullptr;
    for (const auto& r : jobs->records)
      if (r.id == w.jobId)
        return r.action == "Copy" && host::EqualsNoCase(host::Trim(r.toPath), w.localPath) ? &r : nullptr;
    return nullptr;
  };
  for (std::size_t i = 0; i < waiting_.size();) {
    const Waiting& w = waiting_[i];
    const transfer::JobRecord* record = recordOf(w);
    if (record && record->Finished() && record->state != transfer::JobRecord::State::Arrived) {
      const std::string why = std::string(transfer::StateName(record->state)) +
                              (record->reason.empty() ? "" : ", " + record->reason);
      Refuse("the copy " + w.localPath + " did not arrive: " + why,
             "Not opened: the copy of " + std::string(host::FileNamePart(w.localPath)) + " did not arrive (" + why + ").");
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const std::optional<Stamp> stamp = StampOf(w.localPath);
    // Arrived: as its record says, or, without one, there now and not the file that stood
    // there before (an earlier copy).
    if (record ? record->state == transfer::JobRecord::State::Arrived : stamp && stamp != w.before) {
      const std::string text = w.text;
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
      if (waiting_.empty() && notice_.rfind("Fetching ", 0) == 0) SetNotice({});
      Send(messenger_.LocalId(), text);
      continue;
    }
    if (now > w.deadline) {
      Refuse("the copy " + w.localPath + " did not arrive",
             "Not opened: the copy of " + std::string(host::FileNamePart(w.localPath)) +
                 " did not arrive within an hour; open it again to fetch it again.");
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  return waiting_.size();
}

std::optional<OpenFrame::Stamp> OpenFrame::StampOf(const std::string& path) {
  if (!host::Exists(path)) return std::nullopt;
  const auto info = host::Stat(path);
  if (!info) return std::nullopt;
  return Stamp{info->size, info->mtimeSec, info->mtimeNsec};
}

void OpenFrame::Send(const std::string& to, const std::string& text) {
  messenger_.SendConsole(messenger_.LocalId(), to, text);
}

}  // namespace qor::organizer
