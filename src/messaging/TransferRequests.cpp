#include "messaging/Messaging.h"
#include "messaging/MessagingState.h"

#include "host/FileOps.h"

namespace qor::msg {

namespace {

void TakeFromUrl(const std::string& url, std::string& computer, std::string& path) {
  UrlParts parts = ParseUrl(url);
  computer = parts.Computer;
  path = parts.Path;
}

// The service reads a request line by line; a path or computer holding a line end would add
// directives of its own (a second ToPath, say). No real file name holds one.
bool RequestFieldsOk(std::initializer_list<std::string_view> fields) {
  for (std::string_view f : fields)
    if (!detail::IsOneLine(f)) return false;
  return true;
}

void CopyHere(const std::string& fromPath, const std::string& toPath) {
  // A failed local copy leaves no trace; the pending-file notice then simply never clears.
  (void)host::Copy(fromPath, toPath, /*replace=*/true);
}

}  // namespace

void RequestUpload(const std::string& processName, std::string& targetComputer,
                   const std::string& fromPath, std::string& toPath, int pathKind) {
  if (MessagingDirectory().empty()) InitOska();
  if (pathKind == kPathIsUrl) TakeFromUrl(toPath, targetComputer, toPath);
  if (IsThisComputer(targetComputer)) {
    CopyHere(fromPath, toPath);
    return;
  }
  if (!RequestFieldsOk({fromPath, toPath})) return;
  SendText(processName, targetComputer,
           "fteAction Copy\r\nFromPath " + fromPath + "\r\nToPath " + toPath + "\r\n");
}

void RequestDownload(const std::string& processName, std::string& sourceComputer,
                     std::string& fromPath, int pathKind, const std::string& toPath) {
  if (MessagingDirectory().empty()) InitOska();
  if (pathKind == kPathIsUrl) TakeFromUrl(fromPath, sourceComputer, fromPath);
  if (IsThisComputer(sourceComputer)) {
    CopyHere(fromPath, toPath);
    return;
  }
  if (!RequestFieldsOk({sourceComputer, fromPath, toPath})) return;
  // The computer to fetch from travels in the body; the message itself is addressed to no one.
  SendText(processName, "[don't]",
           "fteAction Copy\r\nFromName " + sourceComputer + "\r\nFromPath " + fromPath +
               "\r\nToPath " + toPath + "\r\n");
}

void RequestDelete(const std::string& processName, std::string& computer, std::string& path,
                   int pathKind) {
  if (MessagingDirectory().empty()) InitOska();
  if (pathKind == kPathIsUrl) TakeFromUrl(path, computer, path);
  // Deleting always goes through the service, even on this computer.
  if (!RequestFieldsOk({path})) return;
  SendText(processName, computer, "fteAction Delete\r\nToPath " + path + "\r\n");
}

}  // namespace qor::msg
