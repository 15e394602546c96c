/*
 * Runs the program's start-up steps that need no window and its final unload step. LoadSubsystems
 * sets the cache and log switches and then brings up databanks, interface files, STATUS and
 * messaging in a fixed order. RegisterProgram makes sure the DataBank list exists and records the
 * program in STATUS. LoadWithoutWindows runs those two in that order, and Unload marks the program
 * as not running.
 */
#include "shell/Startup.h"

#include "browse/Protocol.h"
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

namespace qor::shell {

// The locator entry is created, with a default under the program directory, only while it is
// empty; an existing list is kept as it is.
void EnsureDataBankList() {
  const std::string key = std::string(browse::kAppName) + " databanks";
  std::string list = databank::Query(databank::kFileLoc, key);
  if (list.empty()) {
    list = host::ProgramDir() + "\\DataBanks.loc";
    (void)databank::Set(databank::kFileLoc, key, list);
    (void)databank::CreateDatabank(list);
  }
  // Checked apart from the list, so a list that exists but lacks Collection1 still gains one,
  // while an existing Collection1 entry is left alone.
  if (databank::Query(list, "Collection1").empty()) {
    const std::string collection = host::ProgramDir() + "\\Collection1";
    (void)databank::Set(list, "Collection1", collection);
    (void)databank::CreateDatabank(collection);
  }
}

void LoadSubsystems() {
  status::SetLocalIdCache(true);
  databank::SetNoWriteCache(false);
  databank::SetNoCache(false);
  cfp::StartCfpLog(true);
  databank::InitDatabanks();
  cfp::InitInterfaceFiles();
  status::LocateStatus();
  messaging::InitOska();
}

void RegisterProgram() {
  EnsureDataBankList();
  status::RegisterApp(browse::kAppName);
  status::SetAppInfo(browse::kAppName, "Author", kAuthorCredit);
  status::SetAppInfo(browse::kAppName, "ID", browse::kTitle);
}

void LoadWithoutWindows() {
  LoadSubsystems();
  RegisterProgram();
}

void Unload() { status::UnregisterApp(browse::kAppName); }

}  // namespace qor::shell
