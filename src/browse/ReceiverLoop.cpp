#include "browse/ReceiverLoop.h"

#include "browse/PendingFiles.h"
#include "host/Clock.h"
#include "host/Prefix.h"

#include <utility>
#include <vector>

namespace qor::browse {
namespace {

std::string Key(std::string_view computer) { return host::Upper(host::Trim(computer)); }

// A name for the log: on one line, line ends shown as escapes.
std::string Shown(std::string_view name) {
  std::string out = "[";
  for (char c : name.substr(0, 200)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "]";
}

// A FILE LIST parameter taken apart once into the steps every target applies.
struct FileListStep {
  int column = 0;  // 0: insert a row named text; 1..3: write that column
  std::string text;
};

std::vector<FileListStep> ScanFileList(const std::string& parameter) {
  std::vector<FileListStep> steps;
  std::string gathered;
  for (char ch : parameter) {
    int column = -1;
    switch (ch) {
      case ')': column = 0; break;
      case ']': column = 1; break;
      case '>': column = 2; break;
      case '\r': column = 3; break;
      case '\n': continue;
      default: gathered.push_back(ch); continue;
    }
    steps.push_back({column, std::move(gathered)});
    gathered.clear();
  }
  return steps;
}

}  // namespace

ReceiverLoop::ReceiverLoop(WindowSet& windows, Messenger& messenger, Log log)
    : windows_(windows), messenger_(messenger), log_(std::move(log)), clock_(host::MonotonicSeconds) {}

int ReceiverLoop::Tick() {
  // Every message already waiting is handled in this tick, in the order it came, until the
  // budget is spent; then the window gets its turn and the rest follow a millisecond later.
  const double until = clock_() + budgetMs_ / 1000.0;
  int taken = 0;
  do {
    const std::string text = messenger_.ReceiveNext();
    if (text.empty()) break;
    ++handled_;
    ++taken;
    Handle(text);
  } while (clock_() < until);
  for (int n = 1; n <= windows_.RemoteBrowserCount(); ++n) windows_.RemoteBrowser(n).TellViews();
  if (taken == 0) {
    const int pulse = messenger_.Pulse();
    interval_ = pulse > 0 ? pulse : 1000;
    return interval_;
  }
  interval_ = 1;
  return interval_;
}

void ReceiverLoop::Handle(const std::string& received) {
  const Command c = ParseCommand(received);
  const std::string& w = c.word;
  if (w == "!") messenger_.Reply(kUserBang);
  else if (w == "?") messenger_.Reply(HelpReply());
  else if (w == "EXIT") Exit();
  else if (w == "ACCESS PLEASE") AccessPlease();
  else if (w == "DRIVE") Drive(c.parameter);
  else if (w == "DIRECTORY") Directory(c.parameter);
  else if (w == "DRIVE LIST") DriveList(c.parameter);
  else if (w == "DIRECTORY LIST") DirectoryList(c.parameter);
  else if (w == "CLEAR FILE LIST") ClearFileList();
  else if (w == "FILE LIST") FileList(c.parameter);
  else if (w == "PENDING FILE") AnnouncePendingFile(windows_, messenger_, messenger_.LocalId(), c.parameter);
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
  messenger_.Reply(DirectoryListAnswer(s->DirPath(), s->SubdirectoryNames(), LeftOutLogger()));
  messenger_.Reply(kClearFileList);
  messenger_.Reply(FileListAnswer(s->Rows(), 0, s->Rows().size(), LeftOutLogger()));
}

void ReceiverLoop::Directory(const std::string& parameter) {
  ServingBrowser* s = FindServing(messenger_.LastSource());
  if (!s) return;
  s->ChangeDirectory(std::string(host::Trim(parameter)));
  messenger_.Reply(DirectoryListAnswer(s->DirPath(), s->SubdirectoryNames(), LeftOutLogger()));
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
  const std::string source = Key(messenger_.LastSource());
  for (int n = 1; n <= windows_.RemoteBrowserCount(); ++n) {
    BrowsingTarget& t = windows_.RemoteBrowser(n);
    if (Key(t.NodesText()) == source) f(t);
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
  const auto entries = TravellingEntries(parameter);
  ForEachTarget([&](BrowsingTarget& t) {
    t.ClearDirectories();
    for (const auto& e : entries) {
      if (IsFullPath(e)) t.SetPathText(e);
      else t.AddDirectory(e);
    }
    if (t.DirectoryCount() == 0) t.AddDirectory("[no directories]");
    t.DirectoriesAnswered();
  });
}

void ReceiverLoop::ClearFileList() {
  ForEachTarget([](BrowsingTarget& t) { t.ClearRows(); });
}

void ReceiverLoop::FileList(const std::string& parameter) {
  const auto steps = ScanFileList(parameter);
  ForEachTarget([&](BrowsingTarget& t) {
    std::size_t k = 0;  // records seen; rows go in front, in the message's order
    std::string key;    // the record's row, which its columns are written to
    for (const auto& s : steps) {
      if (s.column == 0) {
        ++k;
        key = s.text + "F";
        t.InsertRow(k - 1, FileRow{key, s.text, {}, {}, {}, true});
      } else if (k > 0) {
        t.SetCell(k - 1, key, s.column, s.text);
      }
    }
    if (k == 0) t.InsertRow(0, FileRow{"[empty]", "[no files]", {}, {}, {}, false});
    t.RowsAnswered();
  });
}

}  // namespace qor::browse
