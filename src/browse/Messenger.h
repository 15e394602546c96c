#pragma once
// What browsing needs of the messaging layer and the STATUS registry. The family's files
// stand behind it in the program (FamilyMessenger); tests put a recorder in its place.
#include <string>

namespace qor::browse {

class Messenger {
 public:
  virtual ~Messenger() = default;
  // Next message for this program, empty when none; sets LastSource().
  virtual std::string ReceiveNext() = 0;
  // Sender address of the message taken last.
  virtual std::string LastSource() const = 0;
  // Queues text for computer `to` through the console, sent from `source`.
  virtual void SendConsole(const std::string& source, const std::string& to, const std::string& text) = 0;
  // Asks the file-transfer service to delete a plain path on a computer.
  virtual void RequestDelete(const std::string& computer, const std::string& path) = 0;
  // Asks for a copy of a file of this computer at a path on computer `target`; copied at once
  // when the target is this computer.
  virtual void RequestUpload(const std::string& target, const std::string& fromPath, const std::string& toPath) = 0;
  // Asks for a copy to a path here: from a plain path on computer `source`, or, with path kind
  // 2 (msg::kPathIsUrl), from the qor URL in fromPath. Copied at once when the source is here.
  virtual void RequestDownload(const std::string& source, const std::string& fromPath, int pathKind,
                               const std::string& toPath) = 0;
  virtual std::string LocalId() = 0;
  // Idle polling interval in milliseconds.
  virtual int Pulse() = 0;

  // Answers the computer whose message is being handled.
  void Reply(const std::string& text) { SendConsole(LocalId(), LastSource(), text); }
  // Sends from this computer.
  void Send(const std::string& to, const std::string& text) { SendConsole(LocalId(), to, text); }
};

}  // namespace qor::browse
