#pragma once
// Requests reach the service as numbered message files in the messaging directory (FileLoc
// "OSKA_COMM"): the intake takes them in numeric order, moving each aside under a hidden name
// before reading it and removing it once its requests are carried out, and carries each
// request out: an upload, a download or a delete, on this computer or through the other
// computer's spool.
//
// Threads: the service's one. A second service of the same computer is another process, and
// renaming a file before reading it keeps the two apart.
#include "transfer/JobTracker.h"
#include "transfer/Sender.h"
#include "transfer/TransferContext.h"
#include "transfer/TransferRequest.h"

#include <set>
#include <string>

namespace qor::transfer {

class MessageIntake {
 public:
  MessageIntake(TransferContext& context, const Sender& sender) : context_(context), sender_(sender) {}

  // The messaging directory, as the databank names it now; empty when it names none.
  static std::string Dir();

  // At start: carries out the message files a stopped service had taken but not finished.
  void ResumeTaken();
  // Takes the message files waiting, carrying out their requests; how many it took.
  int Poll();
  // The job ids of the requests still waiting in the messaging directory.
  std::set<std::string> WaitingJobIds() const;

  // Carries out one request of a message file. fallbackId names its record when the request
  // names none (a request of an older program); empty: a new one.
  void Carry(const TransferRequest& request, const std::string& fallbackId = {});

 private:
  bool TakeMessageFile(const std::string& dir, const std::string& name, const std::string& taken);
  void CarryAll(const std::string& takenPath, const std::string& text);
  void Upload(const TransferRequest& r, const std::string& id);
  void Download(const TransferRequest& r, const std::string& id);
  void Delete(const TransferRequest& r, const std::string& id);
  // A new folder, a rename or a move (FileJobs.h): carried out here, or handed to the other
  // computer's service as a spool job; a move from here is sent as a copy whose source goes
  // once it arrived.
  void FileOperation(const TransferRequest& r, const std::string& id);

  TransferContext& context_;
  const Sender& sender_;
  bool warnedUnreachable_ = false;
  std::set<std::string> stuck_;  // message files that could not be taken, logged once
};

}  // namespace qor::transfer
