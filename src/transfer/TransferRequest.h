#pragma once
// One request of a message file in the messaging directory: the directive lines ("ToName",
// "FromFileLoc") and the file-transfer body ("fteAction Copy|Delete|MakeFolder|Rename|Move",
// "FromName", "FromPath",
// "ToPath", and from newer askers "JobId" and "IfExists"). Keywords are matched without regard to letter case; values are trimmed of blanks.
#include <string>
#include <vector>

namespace qor::transfer {

struct TransferRequest {
  // MakeFolder, Rename and Move come from newer askers; an older service finds no action it
  // knows in them and carries nothing out.
  enum class Action { None, Copy, Delete, MakeFolder, Rename, Move };
  Action action = Action::None;
  std::string actionWord;  // as written, for the log
  bool hasToName = false;
  std::string toName;
  bool hasFromName = false;
  std::string fromName;
  std::string fromPath, toPath;
  std::string fromFileLoc;  // the sender's interface key, quotes removed
  std::string jobId;        // the record the asker follows; empty from askers that cannot say
  std::string ifExists;     // Replace, KeepBoth, Skip as written; empty: the asker could not say

  // Every entry of a message file (two programs may have appended to the same number).
  static std::vector<TransferRequest> ParseMessageFile(const std::string& text);
  static TransferRequest Parse(const std::string& entryBody);
  // A one-line description for the log.
  std::string Describe() const;
};

}  // namespace qor::transfer
