#include "shell/Startup.h"

#include "browse/Protocol.h"
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

namespace qor::shell {

void EnsureDataBankList() {
  const std::string key = std::string(browse::kAppName) + " databanks";
  std::string list = db::Query(db::kFileLoc, key);
  if (list.empty()) {
    list = host::ProgramDir() + "\\DataBanks.loc";
    (void)db::Set(db::kFileLoc, key, list);
    (void)db::CreateDatabank(list);
  }
  if (db::Query(list, "Collection1").empty()) {
    const std::string collection = host::ProgramDir() + "\\Collection1";
    (void)db::Set(list, "Collection1", collection);
    (void)db::CreateDatabank(collection);
  }
}

void LoadWithoutWindows() {
  status::SetLocalIdCache(true);
  db::SetNoWriteCache(false);
  db::SetNoCache(false);
  cfp::StartCfpLog(true);
  db::InitDatabanks();
  cfp::InitInterfaceFiles();
  status::LocateStatus();
  msg::InitOska();
  EnsureDataBankList();
  status::RegisterApp(browse::kAppName);
  status::SetAppInfo(browse::kAppName, "Author", kAuthorCredit);
  status::SetAppInfo(browse::kAppName, "ID", browse::kTitle);
}

void Unload() { status::UnregisterApp(browse::kAppName); }

}  // namespace qor::shell
