#pragma once
// Two computers A and B on one machine sharing a cluster folder, each set up with `qor init`;
// a test starts on them the programs it needs: the consoles, the transfer services, and
// `kelodesk --serve` on B.
#include "support/Files.h"
#include "support/Processes.h"
#include "support/SharedFolder.h"

#include <string>

namespace qor::test {

struct TwoComputers {
  explicit TwoComputers(const std::string& tag)
      : a(tag + "-a"), b(tag + "-b"), shared(a), share(shared.path()), shareB(shared.pathFor(1)),
        logs(a.MakeHostDir("out")) {}

  // `qor init` on both computers (output in logs/init-a and logs/init-b).
  bool Init() {
    return RunOn(a, {"qor", "init", "--id", "A", "--cluster", share}, logs + "/init-a") == 0 &&
           RunOn(b, {"qor", "init", "--id", "B", "--cluster", shareB}, logs + "/init-b") == 0;
  }
  // Both consoles; true once both computers are online.
  bool StartConsoles(const std::string& pollMs) {
    qorcA = d.Start(a, {"qorc", "--poll-ms", pollMs}, logs + "/qorc-a");
    qorcB = d.Start(b, {"qorc", "--poll-ms", pollMs}, logs + "/qorc-b");
    return qorcA > 0 && qorcB > 0 && WaitUntil([&] { return Online("A") && Online("B"); });
  }
  // Both transfer services.
  bool StartTransfers(const std::string& pollMs) {
    oskaA = d.Start(a, {"oska", "--poll-ms", pollMs}, logs + "/oska-a");
    oskaB = d.Start(b, {"oska", "--poll-ms", pollMs}, logs + "/oska-b");
    return oskaA > 0 && oskaB > 0;
  }
  // B's headless server; true once KELO is registered there.
  bool StartServer() {
    server = d.Start(b, {"kelodesk", "--serve"}, logs + "/kelodesk-b");
    return server > 0 &&
           WaitUntil([&] { return b.Read("C:\\QOR\\Temp\\STATUS").find("KELO running=Yes") != std::string::npos; });
  }
  // The consoles and B's server.
  bool Start(const std::string& pollMs) { return StartConsoles(pollMs) && StartServer(); }

  bool Online(const char* node) const {
    return ReadHostFile(share + "/Nodes/" + node).find("EXISTS!") != std::string::npos;
  }
  bool Offline(const char* node) const {
    return ReadHostFile(share + "/Nodes/" + node).find("DELETED!") != std::string::npos;
  }
  std::string ServerLog() const { return ReadHostFile(logs + "/kelodesk-b"); }

  TempPrefix a, b;
  SharedFolder shared;  // a test skips when shared.skipReason() says the share cannot be had
  // The share as each computer mounts it (one folder unless it is mounted over SSH).
  std::string share, shareB, logs;
  Daemons d;
  pid_t qorcA = -1, qorcB = -1, oskaA = -1, oskaB = -1, server = -1;
};

}  // namespace qor::test
