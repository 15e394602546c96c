#pragma once
// The organizer's "Open file..." frame without its widgets: which family application opens the
// chosen file ("Open with:"), with which of its commands ("Use command:"), here or on the
// computer that holds the file, and the sending of that command through the console.
//
// An application's commands are its command set: the databank named by FileLoc's "General
// command sets" prefix, the application's name and ".nfo", holding the serial list "Command".
// The applications offered are those with a command set (simple mode), followed by every
// application registered in STATUS (advanced mode).
//
// A file on another computer opened here is fetched first: its copy is requested into the
// program directory's kOpenedFolder as a transfer job of its own, announced as a pending file
// (which the status windows follow through the job's record), and the command, which names that
// copy, goes out once the copy has arrived (CheckArrivals, driven by the view's timer). With a
// JobSource the job's record tells when it arrived or why it never will; without one, or before
// its record is read, the copy's appearance at its path does.
//
// Views listen to changed (every box, option and the frame's enabled state).
#include "browse/Messenger.h"
#include "browse/WindowSet.h"
#include "windows/JobSource.h"
#include "windows/Signal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor::organizer {

inline constexpr const char* kCommandTip =
    "To add special parameters to the command type add a comma and then list the parameters";

// What "Open now" did.
enum class OpenOutcome {
  Sent,     // the command went to the console
  Waiting,  // the file's copy was requested; the command follows when it has arrived
  Refused,  // the file's reference could change where or what the command runs: nothing sent
  Failed,   // the folder for fetched copies could not be made: nothing sent
};

// The folder of the program directory that fetched copies go into: apart from the program's
// own files, which a fetched file of the same name would replace.
inline constexpr const char* kOpenedFolder = "Opened";

// The applications registered in STATUS, in file order: each key containing "path" (without
// regard to case), the trimmed text before it.
std::vector<std::string> RegisteredApplications();

class OpenFrame {
 public:
  // How long a fetched copy is waited for before its command is given up.
  static constexpr double kArrivalWaitSeconds = 3600;

  OpenFrame(browse::Messenger& messenger, browse::WindowSet& windows);
  // Where the records of the fetches' jobs are read; nullptr: none (no cluster share).
  void SetJobSource(windows::JobSource* jobs) { jobs_ = jobs; }

  // oInnitOpenBox: fills "Open with:" for the current mode.
  void InnitOpenBox();

  bool Enabled() const { return enabled_; }
  // The file to open: the clicked row's "Location (URL)", a backslash and its name.
  const std::string& FileToOpen() const { return file_; }
  // A click on the file list, given the selected rows' files in row order: one file enables
  // the frame for it, several disable it, none leave it as it was.
  void FilesClicked(const std::vector<std::string>& selectedFiles);

  // --- "Here" / "On remote computer"
  bool HereChosen() const { return here_; }
  bool RemoteEnabled() const { return remoteEnabled_; }
  void ChooseHere();
  // Ignored while the option is disabled (a file of this computer).
  void ChooseRemote();

  // --- "Advanced mode": refills "Open with:" at once
  bool Advanced() const { return advanced_; }
  void SetAdvanced(bool on);

  // --- "Open with:" (a list: its text is the chosen entry, "" until one is chosen)
  const std::vector<std::string>& Applications() const { return applications_; }
  const std::string& Application() const { return application_; }
  // Chooses the application and lists its commands.
  void ChooseApplication(const std::string& name);

  // --- "Use command:" (editable)
  const std::vector<std::string>& Commands() const { return commands_; }
  const std::string& CommandText() const { return command_; }
  void SetCommandText(const std::string& text);

  // "Open now".
  OpenOutcome OpenNow();
  // Sends the commands whose files' copies have arrived, gives up those waited for too long;
  // returns how many still wait.
  std::size_t CheckArrivals();
  std::size_t WaitingCount() const { return waiting_.size(); }
  // What the frame has to say about the last "Open now": why nothing was sent, why a copy's
  // command was given up, or that a copy is being fetched first; empty when nothing.
  const std::string& Notice() const { return notice_; }

  windows::Signal<> changed;

 private:
  struct Stamp {
    std::int64_t size = 0, sec = 0;
    std::int32_t nsec = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Waiting {
    std::string localPath;
    std::string text;
    std::optional<Stamp> before;  // the file that stood there when its copy was requested
    double deadline = 0;
    std::string jobId;
  };
  static std::optional<Stamp> StampOf(const std::string& path);
  void Send(const std::string& to, const std::string& text);
  // Logs why nothing was sent and says it to the user.
  void Refuse(const std::string& why, std::string say);
  void SetNotice(std::string text);

  browse::Messenger& messenger_;
  browse::WindowSet& windows_;
  windows::JobSource* jobs_ = nullptr;
  bool enabled_ = false;
  std::string file_;
  bool here_ = true;
  bool remoteEnabled_ = true;
  bool advanced_ = false;
  std::vector<std::string> applications_;
  std::string application_;
  std::vector<std::string> commands_;
  std::string command_;
  std::vector<Waiting> waiting_;
  std::string notice_;
};

}  // namespace qor::organizer
