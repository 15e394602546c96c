#include "admin/Commands.h"

#include "cfp/Cfp.h"
#include "host/FileOps.h"
#include "status/Status.h"

#include <iostream>
#include <iterator>

namespace qor::admin {

// qor [--cfp-log] cfp write|read|delete-top PATH
int RunCfp(const Invocation& inv) {
  const auto& a = inv.args;
  if (a.size() != 3) return UsageError("cfp needs a subcommand and a PATH: cfp write|read|delete-top PATH");
  // The log is on for this call only; a one-shot command must not set aside the program's log.
  cfp::SetCfpLog(inv.cfpLog);
  const std::string& sub = a[1];
  std::string path = a[2];
  if (sub == "write") {
    std::cin >> std::noskipws;
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (const host::Result r = cfp::WriteEntry(path, text); !r) {
      std::cerr << "qor: cfp write " << a[2] << ": " << r.reason() << "; nothing written\n";
      return 1;
    }
    return 0;
  }
  if (sub == "read") {
    std::cout << cfp::ReadTopEntry(path);
    return std::cout.flush() ? 0 : 1;
  }
  if (sub == "delete-top") {
    cfp::DeleteTopEntry(path);
    return 0;
  }
  return UsageError("unknown cfp subcommand '" + sub + "' (write, read or delete-top)");
}

// qor status register|unregister|running|installed APP | info APP NAME VALUE | local-id | pulse
int RunStatus(const Invocation& inv) {
  const auto& a = inv.args;
  cfp::SetCfpLog(inv.cfpLog);
  if (a.size() < 2) return UsageError("status needs a subcommand");
  const std::string& sub = a[1];
  const auto yesNo = [](bool b) {
    std::cout << (b ? "yes" : "no") << "\n";
    return 0;
  };
  if (sub == "register" || sub == "unregister" || sub == "running" || sub == "installed") {
    if (a.size() != 3) return UsageError("status " + sub + " needs one APP");
    if (sub == "running") return yesNo(status::IsAppRunning(a[2]));
    if (sub == "installed") return yesNo(status::IsAppInstalled(a[2]));
    const bool registering = sub == "register";
    if (registering) status::RegisterApp(a[2]);
    else status::UnregisterApp(a[2]);
    // The registry keeps going when STATUS cannot be written; a command is asked to do just
    // this, so it reads the entry back.
    if (status::IsAppRunning(a[2]) != registering) return Refuse("status " + sub, "could not write STATUS (" + status::StatusPath() + ")");
    return 0;
  }
  if (sub == "info") {
    if (a.size() != 5) return UsageError("status info needs APP NAME VALUE");
    status::SetAppInfo(a[2], a[3], a[4]);
    return 0;
  }
  if (sub == "local-id" || sub == "pulse") {
    if (a.size() != 2) return UsageError("status " + sub + " takes no arguments");
    if (sub == "local-id") std::cout << status::LocalId() << "\n";
    else std::cout << status::Pulse() << "\n";
    return 0;
  }
  return UsageError("unknown status subcommand '" + sub + "'");
}

}  // namespace qor::admin
