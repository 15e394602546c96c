#pragma once
// What dropping rows on a browser asks for. Each entry is a path of this computer or a qor
// URL. On a local browser it is copied into the directory shown (downloaded when it lies on
// another computer); on a remote browser it is uploaded into the directory shown there, unless
// it lies on a third computer. Every file on its way is announced as pending, so the status
// windows list it at once. Every copy goes through the transfer service, also one with both
// ends on this computer (a copy of gigabytes must not hold the window), under a job that the
// status windows follow to its end. Where a file of the same name already is, the user chooses:
// replace it, keep both (the copy under a free name, picked here), or skip it; the request says
// so, and a file that appears there meanwhile is kept. A named pipe, a device or a socket of
// this computer is no file to copy: it is named in a warning instead.
#include "browse/Messenger.h"
#include "browse/WindowSet.h"
#include "windows/LocalBrowserModel.h"
#include "windows/Question.h"
#include "windows/RemoteBrowserModel.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor::windows {

inline constexpr const char* kRemoteToRemoteRefusal = "For now you cannot copy between two remote computers.";
inline constexpr const char* kRefusalTitle = "Erg!";
inline constexpr const char* kNoComputerRefusal = "No computer is chosen under \"Browse on:\": nothing was copied.";

// What a drop offers: the desktop's list of files, when there is one, and the plain text.
struct DroppedData {
  bool hasUriList = false;
  std::string uriList;
  std::string text;
  bool move = false;  // Shift was held: move rather than copy
};

// The drag entries of a browser's selected rows, in row order: full paths from a local
// browser, qor URLs of the computer browsed from a remote one.
std::vector<std::string> DragEntries(const LocalBrowserModel& browser);
std::vector<std::string> DragEntries(const RemoteBrowserModel& browser);

// "name (2).ext", "name (3).ext", ...: the first for which taken() is false.
std::string FreeName(const std::string& name, const std::function<bool(const std::string&)>& taken);

class DropController {
 public:
  DropController(browse::WindowSet& windows, browse::Messenger& messenger, Question& question);

  // The entries of a drop: those of the list of files when one is offered (what lies on no
  // drive is named in one warning), else those of the text.
  std::vector<std::string> Read(const DroppedData& data);
  // With move (a drop with Shift held, or a paste after a cut) each file is moved rather than
  // copied: the service deletes its source once the copy arrived, or renames it when both ends
  // are on one computer.
  void DropOnLocal(const LocalBrowserModel& target, const std::vector<std::string>& entries, bool move = false);
  void DropOnRemote(const RemoteBrowserModel& target, const std::vector<std::string>& entries, bool move = false);

  // Cut and paste (Ctrl+X, Ctrl+V): the entries cut last wait here until pasted on a browser,
  // which moves them into the directory it shows. A paste with nothing cut beeps.
  void Cut(std::vector<std::string> entries) { cut_ = std::move(entries); }
  const std::vector<std::string>& CutEntries() const { return cut_; }
  void PasteOnLocal(const LocalBrowserModel& target);
  void PasteOnRemote(const RemoteBrowserModel& target);

 private:
  void Announce(const std::string& computer, const std::string& path,
                const std::optional<browse::TransferAsk>& ask = std::nullopt);
  // A new job for a request that goes through the transfer service, so that the status windows
  // can follow it.
  browse::TransferOptions JobOptions(const std::string& ifExists);
  void TellBadNames(const std::vector<std::string>& names);
  // Named pipes, devices and sockets of this computer: named in one warning, never opened.
  void TellNotFiles(const std::vector<std::string>& entries);

  browse::WindowSet& windows_;
  browse::Messenger& messenger_;
  Question& question_;
  std::vector<std::string> cut_;
};

}  // namespace qor::windows
