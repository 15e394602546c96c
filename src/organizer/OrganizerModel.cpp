#include "organizer/OrganizerModel.h"

#include "databank/Databank.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "windows/DragData.h"
#include "windows/LocalBrowserModel.h"

#include <algorithm>
#include <cctype>

namespace qor::organizer {
namespace {

std::string Key(std::string_view s) { return host::Upper(host::Trim(s)); }

// Whether the text is the decimal text of its own numeric value ("12" is, "012" and "1e3"
// are not).
bool IsOwnNumber(std::string_view t) {
  std::size_t i = t.size() > 1 && t[0] == '-' ? 1 : 0;
  if (i == t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
  if (t[i] == '0') return t.size() == 1;  // "0" only: no leading zero, no "-0"
  return true;
}

// A local reference's file: a plain file of this computer, found under the reference's path.
std::optional<host::FileInfo> LocalFile(const std::string& path) {
  if (!host::Exists(path)) return std::nullopt;
  return host::Stat(path);
}

}  // namespace

std::string LinkOf(const std::string& value) {
  const messaging::UrlParts url = messaging::ParseUrl(value);
  const std::string computer(host::Trim(url.Computer));
  if (computer.empty()) return "";
  if (Key(computer) != Key(status::LocalId())) return "Remote";
  if (IsOwnNumber(host::Trim(url.Protocol))) return "Time";
  return LocalFile(url.Path) ? "Local" : "Broken?";
}

OrganizerModel::OrganizerModel(browse::Messenger& messenger, browse::WindowSet& windows)
    : ChildWindow(windows::WindowKind::Organizer),
      selection([this] { return files_.size(); }, [this](std::size_t i) -> const std::string& { return files_[i].key; }),
      open_(messenger, windows) {
  databank::StartDatabankLog(true);
  databank::SetIoLog(false);
}

void OrganizerModel::Innit() {
  applications_ = RegisteredApplications();
  std::string kelo;
  for (const auto& app : applications_)
    if (host::Upper(app) == "KELO") kelo = app;
  ContentChanged();
  if (!kelo.empty()) ChooseApplication(kelo);
  open_.InnitOpenBox();
}

std::string OrganizerModel::DataBankListPath() const {
  return std::string(host::Trim(databank::Query(databank::kFileLoc, application_ + " databanks")));
}

void OrganizerModel::ChooseApplication(const std::string& name) {
  application_ = name;
  const std::string list = DataBankListPath();
  if (list.empty()) {
    ContentChanged();
    return;
  }
  names_.clear();
  for (const auto& line : databank::AllLines(list)) {
    const std::string k = host::Upper(line.key);
    if (!line.key.empty() && k != "TDS" && k != "INTERNAL FLAG") names_.push_back(line.key);
  }
  SetDataBankName(names_.empty() ? std::string() : names_.front());
}

void OrganizerModel::SetDataBankName(const std::string& name) {
  name_ = name;
  List();
}

void OrganizerModel::ClearLists() {
  files_.clear();
  properties_.clear();
  fileEvents.Reset();
  propertyEvents.Reset();
  selection.Clear();
}

void OrganizerModel::List() {
  ClearLists();
  const std::string list = DataBankListPath();
  if (list.empty()) {
    ContentChanged();
    return;
  }
  const std::string registered(host::Trim(databank::Query(list, name_)));
  if (registered.empty()) {
    // A new name: its file would lie beside the application's program.
    const std::string runPath = databank::Query(status::StatusPath(), application_ + " path");
    const auto slash = runPath.rfind('\\');
    path_ = (slash == std::string::npos ? std::string() : runPath.substr(0, slash)) + "\\" + name_;
    ContentChanged();
    return;
  }
  path_ = registered;
  propertyChoices_.clear();
  const std::string localId = Key(status::LocalId());
  for (const auto& line : databank::AllLines(path_)) {
    if (line.key.empty()) continue;  // a line without a key names nothing to show or edit
    if (host::Upper(line.key).rfind("FILE", 0) == 0) {
      const long long n = databank::NumberFromName(line.key);
      if (line.value.empty() || n <= 0 || n > 1000000000) continue;
      FileRow r;
      r.number = static_cast<int>(n);
      r.key = "File" + std::to_string(n);
      r.reference = line.value;
      const auto slash = line.value.rfind('\\');
      r.name = slash == std::string::npos ? line.value : line.value.substr(slash + 1);
      r.location = slash == std::string::npos ? std::string() : line.value.substr(0, slash);
      const messaging::UrlParts url = messaging::ParseUrl(line.value);
      if (Key(url.Computer) == localId) {
        if (auto f = LocalFile(url.Path)) {
          r.size = std::to_string(f->size);
          r.modified = windows::ModifiedText(f->mtimeSec);
        } else {
          r.size = "0";
          r.modified = "DOESN'T EXIST";
        }
      } else {
        r.size = r.modified = "Unknown";
      }
      files_.push_back(std::move(r));
    } else {
      properties_.push_back({line.key, line.value, LinkOf(line.value)});
      propertyChoices_.push_back(line.key);
    }
  }
  // A row stands at its reference's number. The store keeps the numbers dense and in file
  // order; a file edited by hand is shown in number order, the first of a repeated number only.
  std::stable_sort(files_.begin(), files_.end(), [](const FileRow& a, const FileRow& b) { return a.number < b.number; });
  files_.erase(std::unique(files_.begin(), files_.end(), [](const FileRow& a, const FileRow& b) { return a.number == b.number; }),
               files_.end());
  fileEvents.Reset();
  propertyEvents.Reset();
  ContentChanged();
}

void OrganizerModel::ChangeView() {
  view_ = view_ == windows::ListViewMode::Report ? windows::ListViewMode::Icon : windows::ListViewMode::Report;
  ContentChanged();
}

void OrganizerModel::Remove(windows::Question& question) {
  if (host::Trim(name_).empty()) {
    question.Beep();
    return;
  }
  if (question.AskYesNo(kRemoveQuestion, windows::kDeleteTitle)) {
    const std::vector<std::size_t> rows = selection.Rows();
    if (!files_.empty() && rows.size() == files_.size()) {
      (void)databank::RemoveAllSerials(path_, "File");
    } else {
      // From the last to the first: removing number n moves the last reference into n, so
      // going down leaves the numbers still to be removed where they were.
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) (void)databank::RemoveSerial(path_, "File", files_[*it].number);
    }
  }
  List();
}

namespace {

// Why the file at path cannot be a DataBank's: ", which the family's programs need" for the
// DataBank list, the locator and STATUS (databanks too), ", which is not a databank" for any
// other file there; empty when it can (no file there, or a databank).
std::string NotADataBanksFile(const std::string& list, const std::string& path) {
  const std::string hostPath = host::HostPath(path);
  for (const std::string& own : {list, std::string(databank::kFileLoc), status::StatusPath()})
    if (!hostPath.empty() && hostPath == host::HostPath(own)) return ", which the family's programs need";
  if (!host::Stat(path)) return {};
  if (!host::Exists(path) || !databank::IsMarkedDatabank(path)) return ", which is not a databank";
  return {};
}

}  // namespace

std::string OrganizerModel::NewFileProblem() const {
  const std::string list = DataBankListPath();
  if (list.empty() || !host::Trim(databank::Query(list, name_)).empty()) return {};
  return NotADataBanksFile(list, path_);
}

std::string OrganizerModel::RemovalProblem(const std::string& list, const std::string& path) const {
  const std::string shown = "\"" + std::string(host::Trim(name_)) + "\"";
  if (path.empty()) return shown + " is not a registered DataBank of " + application_ + ": nothing was deleted.";
  // The name box also takes names typed: a DataBank registered by hand can name one of the
  // family's own files, or any file.
  if (const std::string why = NotADataBanksFile(list, path); !why.empty())
    return "The DataBank " + shown + " is registered at " + path + why + ": nothing was deleted.";
  return {};
}

void OrganizerModel::RemoveDataBank(windows::Question& question) {
  if (host::Trim(name_).empty()) {
    question.Beep();
    return;
  }
  // Only what the list registers under this very name, read now, is ever deleted: a name that
  // is not registered has the default path beside the program, where other files lie.
  const std::string list = DataBankListPath();
  const std::string registered = list.empty() ? std::string() : std::string(host::Trim(databank::Query(list, name_)));
  if (const std::string problem = RemovalProblem(list, registered); !problem.empty()) {
    question.Warn(problem, kRemoveDataBankTitle);
    List();
    return;
  }
  if (question.AskYesNo(kRemoveDataBankQuestion, windows::kDeleteTitle)) {
    if (const host::Result r = databank::DeleteDatabank(registered); !r) {
      // The name stays registered with its file: removing it would leave the file nobody lists.
      question.Warn("The DataBank \"" + std::string(host::Trim(name_)) + "\" could not be deleted: " + r.reason(),
                    kRemoveDataBankTitle);
    } else {
      (void)databank::RemoveEntry(list, name_);
      const std::string gone = Key(name_);
      names_.erase(std::remove_if(names_.begin(), names_.end(), [&](const std::string& n) { return Key(n) == gone; }),
                   names_.end());
    }
  }
  List();
}

void OrganizerModel::Drop(const std::vector<std::string>& entries, windows::Question& question) {
  if (host::Trim(name_).empty()) {
    question.Beep();
    return;
  }
  // Creating the DataBank would write markers into another file of that name and register it,
  // so that "Remove DataBank" would then delete it.
  if (const std::string why = NewFileProblem(); !why.empty()) {
    question.Warn("A new DataBank \"" + std::string(host::Trim(name_)) + "\" would be made of " + path_ + why +
                      ": nothing was added.",
                  kDropTitle);
    return;
  }
  (void)databank::CreateDatabank(path_);
  (void)databank::Set(DataBankListPath(), name_, path_);
  const std::string key = Key(name_);
  if (std::none_of(names_.begin(), names_.end(), [&](const std::string& n) { return Key(n) == key; })) {
    names_.push_back(name_);
    ContentChanged();
  }
  const std::string localId = status::LocalId();
  for (const auto& e : entries)
    (void)databank::AppendSerial(path_, "File", windows::IsLocalEntry(e) ? messaging::MakeUrl(localId, e) : e);
  List();
}

std::vector<std::string> OrganizerModel::DragEntries(windows::Question& question) const {
  if (host::Trim(name_).empty()) {
    question.Beep();
    return {};
  }
  std::vector<std::string> entries;
  for (std::size_t i : selection.Rows()) entries.push_back(databank::Query(path_, "File" + std::to_string(files_[i].number)));
  return entries;
}

void OrganizerModel::ClickFiles() {
  std::vector<std::string> chosen;
  for (std::size_t i : selection.Rows()) {
    chosen.push_back(files_[i].location + "\\" + files_[i].name);
    if (chosen.size() == 2) break;  // enough to know the frame has no one file
  }
  open_.FilesClicked(chosen);
}

bool OrganizerModel::DoubleClickFile(std::size_t row) {
  if (row >= files_.size()) return false;
  const messaging::UrlParts url = messaging::ParseUrl(files_[row].location);
  goToFile(FilePlace{url.Computer, url.Path, files_[row].name});
  return true;
}

void OrganizerModel::SetPropertyText(const std::string& property) {
  property_ = property;
  // Loading the value is a change of the value box like any other: it is stored back.
  SetValueText(databank::Query(path_, property_));
}

void OrganizerModel::SetValueText(const std::string& value) {
  value_ = value;
  databank::SetIoLog(true);
  // A value is never written into another file of a new name (the DataBank list itself, say),
  // as a drop never adopts one.
  if (NewFileProblem().empty()) (void)databank::Set(path_, property_, value_);
  ContentChanged();
}

void OrganizerModel::PressEnterInValue() {
  const std::string property = property_;
  List();
  SetPropertyText(property);
}

void OrganizerModel::ClickProperty(std::size_t row) {
  if (row < properties_.size()) SetPropertyText(properties_[row].property);
}

}  // namespace qor::organizer
