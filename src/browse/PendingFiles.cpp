/*
 * Builds one pending entry from the trimmed computer and path and lists it in each status window
 * here. The path then goes to that computer as a notice, unless the computer is this one.
 */
#include "browse/PendingFiles.h"

#include "browse/Protocol.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"

namespace qor::browse {

void AnnouncePendingFile(WindowSet& windows, Messenger& messenger, std::string computer, std::string path,
                         const std::optional<TransferAsk>& ask) {
  computer = std::string(host::Trim(computer));
  path = std::string(host::Trim(path));
  if (computer.empty() || path.empty()) return;
  const std::string url = messaging::MakeUrl(computer, path);
  // The job id comes from the request when one is given; otherwise it stays empty.
  const PendingFile file{url, ask ? ask->options.jobId : std::string(), ask};
  for (int n = 1; n <= windows.StatusWindowCount(); ++n) windows.StatusWindow(n).AddPending(file);
  // Expected here: the receiving side never passes a notice on.
  if (host::Upper(computer) == host::Upper(host::Trim(messenger.LocalId()))) return;
  messenger.Send(computer, PendingFileNotice(path));
}

}  // namespace qor::browse
