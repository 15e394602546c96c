#pragma once
// Two computers of which this test process acts as A's KELO, browsing B.
#include "browse/FamilyMessenger.h"
#include "browse/ReceiverLoop.h"
#include "shell/WindowRegistry.h"
#include "support/KeloComputer.h"
#include "support/TwoComputers.h"

namespace qor::test {

using BrowsingCluster = TwoComputers;

// This process as a computer's KELO: its messenger, windows and receiver loop.
struct KeloSide {
  explicit KeloSide(const TempPrefix& computer) {
    BecomeKelo(computer);
    status::SetLocalIdCache(true);
    cfp::InitInterfaceFiles();
    // Named at once, as the program names it when it starts: the console takes texts from
    // other computers only for programs this computer has, and an answer may come back before
    // the first tick would have named it.
    (void)messenger.InputHostPath();
  }
  browse::FamilyMessenger messenger;
  shell::WindowRegistry windows{messenger};
  browse::ReceiverLoop loop{windows, messenger};
};

}  // namespace qor::test
