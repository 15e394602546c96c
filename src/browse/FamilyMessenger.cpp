/*
 * Receives and sends browsing messages through the messaging layer. ReceiveNext serves waiting_
 * first. Then it pops from a QueueReader thread, or, without one, it takes a whole batch from the
 * input file into waiting_. StopReading moves whatever the reader still holds into waiting_, so no
 * message that was taken gets lost. The Request methods pass their arguments on and discard the
 * layer's results.
 */
#include "browse/FamilyMessenger.h"

#include "browse/Protocol.h"
#include "cfp/Cfp.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

namespace qor::browse {

namespace {

// There is no limit on the message count; only maxBytes bounds a batch.
std::vector<messaging::Received> TakeBatch(std::int64_t maxBytes) { return messaging::ReceiveBatch(kAppName, SIZE_MAX, maxBytes); }

}  // namespace

// waiting_ goes before the reader, so messages taken before StartReading or handed back by
// StopReading come out before newer ones.
std::string FamilyMessenger::ReceiveNext() {
  for (;;) {
    messaging::Received r;
    if (!waiting_.empty()) {
      r = std::move(waiting_.front());
      waiting_.pop_front();
    } else if (reader_) {
      auto popped = reader_->Pop();
      // The reader has nothing yet; this returns empty rather than waiting.
      if (!popped) return "";
      r = std::move(*popped);
    } else {
      auto batch = TakeBatch(kBatchBytes);
      if (batch.empty()) return "";
      for (auto& m : batch) waiting_.push_back(std::move(m));
      // Loops so the stored batch is served from waiting_; an empty batch returns empty.
      continue;
    }
    if (r.text.empty()) continue;  // an entry without body lines, or an answered "!"
    last_ = std::move(r.source);
    return std::move(r.text);
  }
}

bool FamilyMessenger::StartReading() {
  if (reader_) return true;
  // Asked here, not on the reader's thread: the first look at STATUS may wait for its repair.
  auto reader = std::make_unique<QueueReader>([] { return TakeBatch(kBatchBytes); }, InputHostPath(), Pulse());
  // reader_ stays null on failure, so ReceiveNext keeps taking batches itself.
  if (!reader->Start()) return false;
  reader_ = std::move(reader);
  return true;
}

void FamilyMessenger::StopReading() {
  if (!reader_) return;
  reader_->Stop();
  while (auto r = reader_->Pop()) waiting_.push_back(std::move(*r));
  reader_.reset();
}

std::string FamilyMessenger::LastSource() const { return last_; }

void FamilyMessenger::SendConsole(const std::string& source, const std::string& to, const std::string& text) {
  std::string from = source;
  // Silent towards the user, as the windows are; the reason is in the CFP log.
  (void)messaging::SendConsole(from, to, text);
}

void FamilyMessenger::RequestDelete(const std::string& computer, const std::string& path,
                                    const TransferOptions& options) {
  std::string c = computer, p = path;
  (void)messaging::RequestDelete(kAppName, c, p, messaging::kPlainPath, options.jobId);
}

void FamilyMessenger::RequestUpload(const std::string& target, const std::string& fromPath, const std::string& toPath,
                                    const TransferOptions& options) {
  std::string t = target, to = toPath;
  (void)messaging::RequestUpload(kAppName, t, fromPath, to, messaging::kPlainPath, options.jobId, options.ifExists);
}

void FamilyMessenger::RequestDownload(const std::string& source, const std::string& fromPath, int pathKind,
                                      const std::string& toPath, const TransferOptions& options) {
  std::string s = source, from = fromPath;
  (void)messaging::RequestDownload(kAppName, s, from, pathKind, toPath, options.jobId, options.ifExists);
}

void FamilyMessenger::RequestMakeFolder(const std::string& computer, const std::string& path,
                                        const TransferOptions& options) {
  (void)messaging::RequestMakeFolder(kAppName, computer, path, options.jobId);
}

void FamilyMessenger::RequestRename(const std::string& computer, const std::string& fromPath, const std::string& toPath,
                                    const TransferOptions& options) {
  (void)messaging::RequestRename(kAppName, computer, fromPath, toPath, options.jobId, options.ifExists);
}

void FamilyMessenger::RequestMove(const TransferAsk& ask) {
  std::string computer = ask.computer, from = ask.fromPath;
  // For a qor URL, the computer and path come from the URL instead of ask.computer and
  // ask.fromPath.
  if (ask.pathKind == messaging::kPathIsUrl) {
    const messaging::UrlParts url = messaging::ParseUrl(ask.fromPath);
    computer = url.Computer;
    from = url.Path;
  }
  (void)messaging::RequestMove(kAppName, ask.kind == TransferAsk::Kind::Download, computer, from, ask.toPath,
                               ask.options.jobId, ask.options.ifExists);
}

std::string FamilyMessenger::LocalId() { return status::LocalId(); }

int FamilyMessenger::Pulse() { return status::Pulse(); }

std::string FamilyMessenger::InputHostPath() {
  const std::string path = messaging::InterfaceFileOf(kAppName);
  // A blank interface file name gives an empty path, which means unknown.
  return host::Trim(path).empty() ? std::string() : host::HostPath(cfp::ResolveInterfacePath(path));
}

}  // namespace qor::browse
