#pragma once
// Two computers A and B on one machine sharing a cluster folder: each set up with `qor init`
// and running its console; B runs `kelodesk --serve`. This process then acts as A's KELO.
#include "browse/FamilyMessenger.h"
#include "browse/ReceiverLoop.h"
#include "shell/WindowRegistry.h"
#include "support/KeloComputer.h"
#include "support/Processes.h"

#include <string>

namespace qor::test {

struct BrowsingCluster {
  explicit BrowsingCluster(const std::string& tag)
      : a(tag + "-a"), b(tag + "-b"), share(a.MakeHostDir("share")), logs(a.MakeHostDir("out")) {}

  // `qor init` on both computers.
  bool Init() {
    return RunOn(a, {"qor", "init", "--id", "A", "--cluster", share}, logs + "/init-a") == 0 &&
           RunOn(b, {"qor", "init", "--id", "B", "--cluster", share}, logs + "/init-b") == 0;
  }
  // Both consoles and B's server; true once both are online and KELO is registered on B.
  bool Start(const std::string& pollMs) {
    qorcA = d.Start(a, {"qorc", "--poll-ms", pollMs}, logs + "/qorc-a");
    qorcB = d.Start(b, {"qorc", "--poll-ms", pollMs}, logs + "/qorc-b");
    server = d.Start(b, {"kelodesk", "--serve"}, logs + "/kelodesk-b");
    return WaitUntil([&] {
      return Online("A") && Online("B") && b.Read("C:\\QOR\\Temp\\STATUS").find("KELO running=Yes") != std::string::npos;
    });
  }
  bool Online(const char* node) const {
    return ReadHostFile(share + "/Nodes/" + node).find("EXISTS!") != std::string::npos;
  }
  std::string ServerLog() const { return ReadHostFile(logs + "/kelodesk-b"); }

  TempPrefix a, b;
  std::string share, logs;
  Daemons d;
  pid_t qorcA = -1, qorcB = -1, server = -1;
};

// This process as a computer's KELO: its messenger, windows and receiver loop.
struct KeloSide {
  explicit KeloSide(const TempPrefix& computer) {
    BecomeKelo(computer);
    status::SetLocalIdCache(true);
    cfp::InitInterfaceFiles();
  }
  browse::FamilyMessenger messenger;
  shell::WindowRegistry windows{messenger};
  browse::ReceiverLoop loop{windows, messenger};
};

}  // namespace qor::test
