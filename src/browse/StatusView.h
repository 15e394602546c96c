#pragma once
// A status window's pending-file list and computer list, as other windows reach them.
#include "browse/Messenger.h"

#include <optional>
#include <string>
#include <vector>

namespace qor::browse {

// A file on its way: its pending-file URL and, when this program asked for the copy, the job
// that carries it and the request, which the window can send again.
struct PendingFile {
  std::string url;
  std::string jobId;                // empty: no job known (a copy made here, a peer's notice)
  std::optional<TransferAsk> ask;   // the request as sent; none for a peer's notice
};

class StatusView {
 public:
  virtual ~StatusView() = default;
  virtual void AddPending(PendingFile file) = 0;
  void AddPending(const std::string& url) { AddPending(PendingFile{url, {}, {}}); }
  // The URLs listed, in order.
  virtual const std::vector<std::string>& Pending() const = 0;
  // The same entries with what is known of their jobs.
  virtual std::vector<PendingFile> PendingFiles() const = 0;
  virtual const std::vector<std::string>& Nodes() const = 0;
};

}  // namespace qor::browse
