#include "browse/FamilyMessenger.h"

#include "browse/Protocol.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

namespace qor::browse {

std::string FamilyMessenger::ReceiveNext() { return msg::ReceiveNext(kAppName); }

std::string FamilyMessenger::LastSource() const { return msg::LastSource(); }

void FamilyMessenger::SendConsole(const std::string& source, const std::string& to, const std::string& text) {
  std::string from = source;
  // Silent towards the user, as the windows are; the reason is in the CFP log.
  (void)msg::SendConsole(from, to, text);
}

void FamilyMessenger::RequestDelete(const std::string& computer, const std::string& path) {
  std::string c = computer, p = path;
  (void)msg::RequestDelete(kAppName, c, p, msg::kPlainPath);
}

void FamilyMessenger::RequestUpload(const std::string& target, const std::string& fromPath, const std::string& toPath) {
  std::string t = target, to = toPath;
  (void)msg::RequestUpload(kAppName, t, fromPath, to, msg::kPlainPath);
}

void FamilyMessenger::RequestDownload(const std::string& source, const std::string& fromPath, int pathKind,
                                      const std::string& toPath) {
  std::string s = source, from = fromPath;
  (void)msg::RequestDownload(kAppName, s, from, pathKind, toPath);
}

std::string FamilyMessenger::LocalId() { return status::LocalId(); }

int FamilyMessenger::Pulse() { return status::Pulse(); }

}  // namespace qor::browse
