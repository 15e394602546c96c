#include "browse/ReceiverLoop.h"

#include "browse/PendingFiles.h"
#include "host/Clock.h"
#include "host/Prefix.h"

#include <limits>
#include <utility>
#include <vector>

namespace qor::browse {
namespace {

std::string Key(std::string_view computer) { return host::Upper(host::Trim(computer)); }

// A name for the log: on one line, control characters shown as escapes.
std::string Shown(std::string_view name) { return "[" + host::Printable(name.substr(0, 200)) + "]"; }

// Records a slice of a file list puts in: a few hundred, so that a tick ends within its
// budget however long the list is.
constexpr std::size_t kSliceRecords = 256;

// The records of the parameter from `at` on, up to maxRecords of them; `at` moves past what
// was read. A record ends at its CR; line feeds are no part of any text. Text after the last
// CR is a record cut short.
std::vector<FileRecord> ScanFileList(const std::string& parameter, std::size_t& at, std::size_t maxRecords) {
  std::vector<FileRecord> records;
  std::string text;
  while (at < parameter.size() && records.size() < maxRecords) {
    const std::size_t cr = parameter.find('\r', at);
    const bool ended = cr != std::string::npos;
    const std::size_t stop = ended ? cr : parameter.size();
    text.clear();
    for (std::size_t i = at; i < stop; ++i)
      if (parameter[i] != '\n') text.push_back(parameter[i]);
    at = ended ? cr + 1 : stop;
    if (auto r = SplitFileRecord(text, ended)) records.push_back(std::move(*r));
  }
  return records;
}

}  // namespace

ReceiverLoop::ReceiverLoop(WindowSet& windows, Messenger& messenger, Log log)
    : windows_(windows), messenger_(messenger), log_(std::move(log)), clock_(host::MonotonicSeconds) {}

int ReceiverLoop::Tick() {
  // Every message already waiting is handled in this tick, in the order it came, until the
  // budget is spent; then the window gets its turn and the rest follow a millisecond later.
  // A long file list is put in over as many ticks as it needs, before the messages behind it.
  const double until = clock_() + budgetMs_ / 1000.0;
  bool worked = false;
  do {
    if (fileList_) {
      ContinueFileList(until);
      worked = true;
      if (fileList_) break;  // the budget is spent
      continue;
    }
    const std::string text = messenger_.ReceiveNext();
    if (text.empty()) break;
    ++handled_;
    worked = true;
    Dispatch(text, until);
  } while (clock_() < until);
  bool more = false;
  for (int n = 1; n <= windows_.RemoteBrowserCount(); ++n) more = windows_.RemoteBrowser(n).TellViews() || more;
  if (!worked && !more) {
    const int pulse = messenger_.Pulse();
    interval_ = pulse > 0 ? pulse : 1000;
    return interval_;
  }
  interval_ = 1;
  return interval_;
}

void ReceiverLoop::Handle(const std::string& received) {
  constexpr double kWhole = std::numeric_limits<double>::infinity();
  while (fileList_) ContinueFileList(kWhole);
  Dispatch(received, kWhole);
}

void ReceiverLoop::Dispatch(const std::string& received, double until) {
  Command c = ParseCommand(received);
  const std::string& w = c.word;
  if (w == "!") messenger_.Reply(kUserBang);
  else if (w == "?") messenger_.Reply(HelpReply());
  else if (w == "EXIT") Exit();
  else if (w == "ACCESS PLEASE") AccessPlease();
  else if (w == "DRIVE") Drive(c.parameter);
  else if (w == "DIRECTORY") Directory(c.parameter);
  else if (w == "DRIVE LIST") DriveList(c.parameter);
  else if (w == "DIRECTORY LIST") DirectoryList(c.parameter);
  else if (w == "DIRECTORY ENTRIES") {
    // One per sender, and only from senders that browsers here show: no peer can make it grow.
    const std::string source = Key(messenger_.LastSource());
    bool shown = false;
    ForEachTarget([&](BrowsingTarget&) { shown = true; });
    if (shown) wholeEntries_[source] = ReadDirectoryEntries(c.parameter);
  }
  else if (w == "CLEAR FILE LIST") ClearFileList();
  else if (w == "FILE LIST") {
    fileList_ = FileListCursor{Key(messenger_.LastSource()), std::move(c.parameter)};
    ContinueFileList(until);
  } else if (w == "PENDING FILE") AnnouncePendingFile(windows_, messenger_, messenger_.LocalId(), c.parameter);
}

ServingBrowser* ReceiverLoop::FindServing(const std::string& computer) {
  const std::string want = Key(computer);
  for (int n = windows_.LocalBrowserCount(); n >= 1; --n) {
    ServingBrowser& b = windows_.LocalBrowser(n);
    if (Key(b.ForUserText()) == want) return &b;
  }
  return nullptr;
}

void ReceiverLoop::Exit() {
  // Only this computer (or a message naming no sender, which the console delivers locally)
  // may shut the program down; any peer could send the word.
  const std::string source = Key(messenger_.LastSource());
  if (source == "0.0.0.0" || source == Key(messenger_.LocalId())) {
    windows_.RequestClose();
    return;
  }
  if (log_) log_("EXIT from " + messenger_.LastSource() + " ignored: not this computer");
}

void ReceiverLoop::AccessPlease() {
  const std::string source = messenger_.LastSource();
  ServingBrowser* s = FindServing(source);
  if (!s) {
    s = windows_.NewLocalBrowser();
    if (!s) {
      if (log_) log_("no local browser left to serve " + source);
      return;
    }
    s->SetForUserText(source);
    s->Minimize();
  }
  messenger_.Reply(DriveListAnswer(s->DriveEntries()));
}

void ReceiverLoop::Drive(const std::string& parameter) {
  ServingBrowser* s = FindServing(messenger_.LastSource());
  if (!s) return;
  const auto entry = host::Trim(parameter);
  if (!entry.empty()) s->ChooseDrive(entry[0]);
  ReplyDirectoryList(*s);
  messenger_.Reply(kClearFileList);
  messenger_.Reply(FileListAnswer(s->Rows(), 0, s->Rows().size(), LeftOutLogger()));
}

void ReceiverLoop::ReplyDirectoryList(ServingBrowser& s) {
  if (std::string whole = DirectoryEntriesAnswer(s.DirPath(), s.SubdirectoryNames()); !whole.empty())
    messenger_.Reply(whole);
  messenger_.Reply(DirectoryListAnswer(s.DirPath(), s.SubdirectoryNames(), LeftOutLogger()));
}

void ReceiverLoop::Directory(const std::string& parameter) {
  ServingBrowser* s = FindServing(messenger_.LastSource());
  if (!s) return;
  s->ChangeDirectory(std::string(host::Trim(parameter)));
  ReplyDirectoryList(*s);
  messenger_.Reply(kClearFileList);
  const auto& rows = s->Rows();
  if (rows.empty()) {
    messenger_.Reply("KELO: File list,");
    return;
  }
  // Neighbouring chunks share a record: log a left-out name once.
  std::string lastLeftOut;
  const LeftOut once = [&](const std::string& name) {
    if (name != lastLeftOut && log_) log_("left out of the listing sent to " + messenger_.LastSource() + ": a name that cannot travel, " + Shown(name));
    lastLeftOut = name;
  };
  for (const auto& [first, last] : ChunkRanges(rows.size())) messenger_.Reply(FileListAnswer(rows, first, last, once));
}

LeftOut ReceiverLoop::LeftOutLogger() {
  return [this](const std::string& name) {
    if (log_) log_("left out of the listing sent to " + messenger_.LastSource() + ": a name that cannot travel, " + Shown(name));
  };
}

template <class F>
void ReceiverLoop::ForEachTarget(F&& f) {
  ForEachTargetOf(Key(messenger_.LastSource()), std::forward<F>(f));
}

template <class F>
void ReceiverLoop::ForEachTargetOf(const std::string& sourceKey, F&& f) {
  for (int n = 1; n <= windows_.RemoteBrowserCount(); ++n) {
    BrowsingTarget& t = windows_.RemoteBrowser(n);
    if (Key(t.NodesText()) != sourceKey) continue;
    // First: what the answer makes the target ask next is not taken for answered.
    t.Heard();
    f(t);
  }
}

// Entries of a drive or directory list that hold a line break: no sound peer sends them (its
// own listing leaves such names out), and one chosen would carry the break into the request
// sent back, where it could start a new entry of the console's queue. They are left out.
std::vector<std::string> ReceiverLoop::TravellingEntries(const std::string& parameter) {
  std::vector<std::string> out;
  for (auto& e : SplitEntries(parameter)) {
    if (NameCanTravel(e, false)) out.push_back(std::move(e));
    else if (log_) log_("left out of the list from " + messenger_.LastSource() + ": an entry with a line break, " + Shown(e));
  }
  return out;
}

void ReceiverLoop::DriveList(const std::string& parameter) {
  const auto entries = TravellingEntries(parameter);
  ForEachTarget([&](BrowsingTarget& t) {
    t.ClearDrives();
    for (const auto& e : entries) {
      const std::size_t i = t.AddDrive(e);
      const auto trimmed = host::Trim(e);
      if (!trimmed.empty() && (trimmed[0] == 'C' || trimmed[0] == 'c')) t.SelectDrive(i);
    }
    if (t.DriveCount() == 0) t.AddDrive("[no drives]");
    t.DrivesAnswered();
  });
}

void ReceiverLoop::DirectoryList(const std::string& parameter) {
  // The same entries whole, when the sender said them before this list and this list is what
  // it makes of them; otherwise the list as it reads.
  std::optional<DirectoryEntries> whole;
  if (auto it = wholeEntries_.find(Key(messenger_.LastSource())); it != wholeEntries_.end()) {
    if (PlainDirectoryList(it->second) == parameter && NameCanTravel(it->second.path, false))
      whole = std::move(it->second);
    wholeEntries_.erase(it);
  }
  std::vector<std::string> entries;
  if (whole) {
    entries.push_back(whole->path);
    for (auto& e : whole->entries)
      if (NameCanTravel(e, false)) entries.push_back(std::move(e));
  } else {
    entries = TravellingEntries(parameter);
  }
  ForEachTarget([&](BrowsingTarget& t) {
    t.ClearDirectories();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      if (IsFullPath(e) && (!whole || i == 0)) t.SetPathText(e);
      else if (!whole || i > 0) t.AddDirectory(e);
    }
    if (t.DirectoryCount() == 0) t.AddDirectory("[no directories]");
    t.DirectoriesAnswered();
  });
}

void ReceiverLoop::ClearFileList() {
  ForEachTarget([](BrowsingTarget& t) { t.ClearRows(); });
}

void ReceiverLoop::ContinueFileList(double until) {
  FileListCursor& c = *fileList_;
  do {
    const auto records = ScanFileList(c.parameter, c.at, kSliceRecords);
    ForEachTargetOf(c.source, [&](BrowsingTarget& t) {
      std::size_t k = c.records;  // rows go in front, in the message's order
      for (const auto& r : records) {
        const std::string key = r.name + "F";
        FileRow row{key, r.name, r.size.value_or(""), r.type.value_or(""), r.modified.value_or(""), true};
        // A file listed already keeps its place; the fields that came are written to it.
        if (!t.InsertRow(k, std::move(row))) {
          if (r.size) t.SetCell(k, key, 1, *r.size);
          if (r.type) t.SetCell(k, key, 2, *r.type);
          if (r.modified) t.SetCell(k, key, 3, *r.modified);
        }
        ++k;
      }
    });
    c.records += records.size();
  } while (c.at < c.parameter.size() && clock_() < until);
  if (c.at < c.parameter.size()) return;
  const bool none = c.records == 0;
  ForEachTargetOf(c.source, [&](BrowsingTarget& t) {
    if (none) t.InsertRow(0, FileRow{kPlaceholderKey, "[no files]", {}, {}, {}, false});
    t.RowsAnswered();
  });
  fileList_.reset();
}

}  // namespace qor::browse
