#pragma once
// What browsing needs of the messaging layer and the STATUS registry. The family's files
// stand behind it in the program (FamilyMessenger); tests put a recorder in its place.
#include <optional>
#include <string>

namespace qor::browse {

// What a transfer request may say beyond its paths: the job whose record follows it (empty:
// none, and a copy here is made at once) and what to do with a file already at the target
// ("Replace", "KeepBoth", "Skip"; empty: the service's default).
struct TransferOptions {
  std::string jobId;
  std::string ifExists;
  bool operator==(const TransferOptions&) const = default;
};

// A request of the file-transfer service, kept so that it can be asked for again: a copy, or a
// new folder (toPath) or a rename (fromPath to toPath) on computer.
struct TransferAsk {
  enum class Kind { Upload, Download, MakeFolder, Rename };
  Kind kind = Kind::Upload;
  std::string computer;  // the target of an upload, the source of a download, where the folder
                         // is made or the rename made
  std::string fromPath;  // a path here (upload); a path there or a qor URL (download)
  int pathKind = 1;      // download: 2 (messaging::kPathIsUrl) when fromPath is a qor URL
  std::string toPath;
  TransferOptions options;
  // The source goes once the copy arrived (a rename when both ends are on one computer).
  bool move = false;
  bool operator==(const TransferAsk&) const = default;
};

class Messenger {
 public:
  virtual ~Messenger() = default;
  // Next message for this program, empty when none; sets LastSource().
  virtual std::string ReceiveNext() = 0;
  // Sender address of the message taken last.
  virtual std::string LastSource() const = 0;
  // Queues text for computer `to` through the console, sent from `source`.
  virtual void SendConsole(const std::string& source, const std::string& to, const std::string& text) = 0;
  // Asks the file-transfer service to delete a plain path on a computer (options.jobId: the
  // record that tells how it ended; ifExists means nothing here).
  virtual void RequestDelete(const std::string& computer, const std::string& path,
                             const TransferOptions& options = {}) = 0;
  // Asks for a copy of a file of this computer at a path on computer `target`; copied at once
  // when the target is this computer.
  virtual void RequestUpload(const std::string& target, const std::string& fromPath, const std::string& toPath,
                             const TransferOptions& options = {}) = 0;
  // Asks for a copy to a path here: from a plain path on computer `source`, or, with path kind
  // 2 (messaging::kPathIsUrl), from the qor URL in fromPath. Copied at once when the source is here.
  virtual void RequestDownload(const std::string& source, const std::string& fromPath, int pathKind,
                               const std::string& toPath, const TransferOptions& options = {}) = 0;
  // New folders, renames and moves always go through the service, under options.jobId, so that
  // their end can be followed; nothing at the target is replaced unless options.ifExists says so.
  virtual void RequestMakeFolder(const std::string& computer, const std::string& path,
                                 const TransferOptions& options) = 0;
  virtual void RequestRename(const std::string& computer, const std::string& fromPath, const std::string& toPath,
                             const TransferOptions& options) = 0;
  // The move an ask describes: from this computer to ask.computer (Upload), or from there here
  // (Download; a qor URL in fromPath names the computer).
  virtual void RequestMove(const TransferAsk& ask) = 0;
  // Sends the request an ask describes.
  void Request(const TransferAsk& ask) {
    if (ask.kind == TransferAsk::Kind::MakeFolder) RequestMakeFolder(ask.computer, ask.toPath, ask.options);
    else if (ask.kind == TransferAsk::Kind::Rename) RequestRename(ask.computer, ask.fromPath, ask.toPath, ask.options);
    else if (ask.move) RequestMove(ask);
    else if (ask.kind == TransferAsk::Kind::Upload) RequestUpload(ask.computer, ask.fromPath, ask.toPath, ask.options);
    else RequestDownload(ask.computer, ask.fromPath, ask.pathKind, ask.toPath, ask.options);
  }
  virtual std::string LocalId() = 0;
  // Idle polling interval in milliseconds.
  virtual int Pulse() = 0;

  // Answers the computer whose message is being handled.
  void Reply(const std::string& text) { SendConsole(LocalId(), LastSource(), text); }
  // Sends from this computer.
  void Send(const std::string& to, const std::string& text) { SendConsole(LocalId(), to, text); }
};

}  // namespace qor::browse
