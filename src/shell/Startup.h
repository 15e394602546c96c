#pragma once
// The program's start-up and shutdown steps that need no window: switches, logs, the store,
// interface files, STATUS with its check, messaging, the DataBank list with "Collection1",
// and the registration of KELO; unregistering at the end.
#include <string>

namespace qor::shell {

inline constexpr const char* kAuthorCredit = "The Kelodesk team";

// Runs the load steps in their order; each step that fails is skipped.
void LoadWithoutWindows();
// The load steps before the main window shows: switches, logs, store, interface files,
// STATUS with its check, messaging.
void LoadSubsystems();
// The load steps after it shows: the DataBank list and the registration of KELO.
void RegisterProgram();
// Makes sure the locator names this program's DataBank list and that it holds "Collection1".
void EnsureDataBankList();
// The unload step's bookkeeping: KELO is no longer running.
void Unload();

}  // namespace qor::shell
