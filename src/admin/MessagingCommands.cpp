#include "admin/Commands.h"

#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

#include <charconv>
#include <iostream>

namespace qor::cli {

namespace {

// The command's own arguments, after the command word (and the sub-command word when skip=2).
bool Expect(const Invocation& inv, std::size_t count, std::size_t skip = 1) {
  return inv.args.size() == count + skip;
}

bool ParseKind(const std::string& text, int& kind) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, kind);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Exit code of a writing command: 0, or 1 with the reason on stderr.
int Outcome(const std::string& command, const host::Result& r) {
  if (r) return 0;
  std::cerr << "qor: " << command << ": " << r.reason() << "; nothing written\n";
  return 1;
}

void ApplyLogSwitch(const Invocation& inv) {
  if (inv.cfpLog) cfp::SetCfpLog(true);
  if (inv.ioLog) db::SetIoLog(true);
}

}  // namespace

int RunUrl(const Invocation& inv) {
  if (!Expect(inv, 1)) return UsageError("usage: qor url URL");
  ApplyLogSwitch(inv);
  const msg::UrlParts parts = msg::ParseUrl(inv.args[1]);
  std::cout << parts.Protocol << '\t' << parts.Computer << '\t' << parts.Path << '\n';
  return 0;
}

int RunSendConsole(const Invocation& inv) {
  if (!Expect(inv, 2)) return UsageError("usage: qor send-console TO TEXT");
  ApplyLogSwitch(inv);
  std::string source = status::LocalId();
  return Outcome("send-console", msg::SendConsole(source, inv.args[1], inv.args[2]));
}

int RunReceive(const Invocation& inv) {
  if (!Expect(inv, 1) || inv.args[1].empty()) return UsageError("usage: qor receive APP");
  ApplyLogSwitch(inv);
  const std::string message = msg::ReceiveNext(inv.args[1]);
  std::cout << msg::LastSource() << '\t';
  std::cout.write(message.data(), static_cast<std::streamsize>(message.size()));
  std::cout.flush();
  return 0;
}

int RunTransfer(const Invocation& inv) {
  const char* usage =
      "usage: qor transfer upload PROCESS TARGET FROM TO KIND\n"
      "       qor transfer download PROCESS SOURCE FROM KIND TO\n"
      "       qor transfer delete PROCESS COMPUTER PATH KIND";
  if (inv.args.size() < 2) return UsageError(usage);
  const std::string& what = inv.args[1];
  const auto& a = inv.args;
  int kind = 0;
  if (what == "upload") {
    if (!Expect(inv, 5, 2)) return UsageError(usage);
    if (!ParseKind(a[6], kind)) return UsageError("KIND must be a whole number: '" + a[6] + "'");
    ApplyLogSwitch(inv);
    std::string target = a[3], to = a[5];
    return Outcome("transfer upload", msg::RequestUpload(a[2], target, a[4], to, kind));
  }
  if (what == "download") {
    if (!Expect(inv, 5, 2)) return UsageError(usage);
    if (!ParseKind(a[5], kind)) return UsageError("KIND must be a whole number: '" + a[5] + "'");
    ApplyLogSwitch(inv);
    std::string source = a[3], from = a[4];
    return Outcome("transfer download", msg::RequestDownload(a[2], source, from, kind, a[6]));
  }
  if (what == "delete") {
    if (!Expect(inv, 4, 2)) return UsageError(usage);
    if (!ParseKind(a[5], kind)) return UsageError("KIND must be a whole number: '" + a[5] + "'");
    ApplyLogSwitch(inv);
    std::string computer = a[3], path = a[4];
    return Outcome("transfer delete", msg::RequestDelete(a[2], computer, path, kind));
  }
  return UsageError(std::string("unknown transfer '") + what + "'\n" + usage);
}

}  // namespace qor::cli
