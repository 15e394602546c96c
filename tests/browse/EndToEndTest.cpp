// Computers A and B on one machine, each with its console; B runs `kelodesk --serve` and A
// browses it through its own receiver loop and remote browser model.
#include "browse/FamilyMessenger.h"
#include "browse/ReceiverLoop.h"
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "messaging/Messaging.h"
#include "shell/WindowRegistry.h"
#include "status/Status.h"
#include "support/Processes.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace qor;
using Strings = std::vector<std::string>;

namespace {

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Strings Names(const windows::RemoteBrowserModel& r) {
  Strings n;
  for (const auto& row : r.Rows()) n.push_back(row.text);
  return n;
}

}  // namespace

TEST(EndToEnd, ABrowsesTheDrivesDirectoriesAndFilesOfB) {
  ASSERT_FALSE(test::BinDir().empty());
  test::TempPrefix a("e2e-a"), b("e2e-b");
  const std::string share = a.MakeHostDir("share");
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(test::RunOn(a, {"qor", "init", "--id", "A", "--cluster", share}, logs + "/init-a"), 0);
  ASSERT_EQ(test::RunOn(b, {"qor", "init", "--id", "B", "--cluster", share}, logs + "/init-b"), 0);
  for (const char* f : {"zeta.txt", "Alpha.doc", "beta", "gamma.tar.gz"}) b.Write(std::string("C:\\data\\") + f, f);
  b.Write("C:\\data\\sub\\inner.txt", "in");

  test::Daemons d;
  d.Start(a, {"qorc", "--poll-ms", "2"}, logs + "/qorc-a");
  d.Start(b, {"qorc", "--poll-ms", "2"}, logs + "/qorc-b");
  const pid_t server = d.Start(b, {"kelodesk", "--serve"}, logs + "/kelodesk-b");
  auto online = [&](const char* node) { return ReadHost(share + "/Nodes/" + node).find("EXISTS!") != std::string::npos; };
  ASSERT_TRUE(test::WaitUntil([&] { return online("A") && online("B"); }));
  ASSERT_TRUE(test::WaitUntil([&] { return b.Read("C:\\QOR\\Temp\\STATUS").find("KELO running=Yes") != std::string::npos; }))
      << b.Read("C:\\QOR\\Temp\\STATUS");

  // This process is computer A.
  a.Activate();
  host::SetProgramName("KELO");
  db::ResetForTests();
  cfp::ResetForTests();
  status::ResetForTests();
  msg::ResetForTests();
  status::SetLocalIdCache(true);
  cfp::InitInterfaceFiles();
  browse::FamilyMessenger messenger;
  shell::WindowRegistry reg(messenger);
  browse::ReceiverLoop loop(reg, messenger);
  auto* statusWindow = reg.NewStatus();
  EXPECT_EQ(statusWindow->Nodes(), (Strings{"A", "A", "B"}));  // this computer first, then the nodes online
  auto* r = reg.NewRemote();
  ASSERT_NE(std::find(r->NodeChoices().begin(), r->NodeChoices().end(), "B"), r->NodeChoices().end());

  auto settle = [&](const std::function<bool()>& done) {
    return test::WaitUntil([&] {
      loop.Tick();
      return done();
    });
  };
  r->ChooseNode("B");
  ASSERT_TRUE(settle([&] { return !r->AnyWaiting(); })) << ReadHost(logs + "/kelodesk-b");
  EXPECT_EQ(r->Drives(), (Strings{"c:", "q:", "z:"}));
  EXPECT_EQ(r->DriveText(), "c:");
  EXPECT_EQ(r->PathText(), "C:\\");

  r->SetPathText("C:\\data");
  r->PressEnter();
  ASSERT_TRUE(settle([&] { return !r->AnyWaiting() && r->Rows().size() == 4; }));
  EXPECT_EQ(r->PathText(), "C:\\data\\");
  EXPECT_EQ(r->Directories(), (Strings{"\\", ".", "..", "sub"}));
  EXPECT_EQ(Names(*r), (Strings{"Alpha.doc", "beta", "gamma.tar.gz", "zeta.txt"}));
  EXPECT_EQ(r->Rows()[2].type, "TAR.GZ file");
  EXPECT_EQ(r->Rows()[3].size, "8");

  r->OpenDirectoryEntry(3);
  ASSERT_TRUE(settle([&] { return !r->AnyWaiting() && r->PathText() == "C:\\data\\sub\\"; }));
  ASSERT_TRUE(settle([&] { return Names(*r) == Strings{"inner.txt"}; }));
  EXPECT_FALSE(r->AnyWaiting());

  // EXIT from another computer is logged and ignored; SIGTERM shuts B down and unregisters it.
  messenger.Send("B", "KELO: EXIT");
  ASSERT_TRUE(test::WaitUntil([&] { return ReadHost(logs + "/kelodesk-b").find("EXIT from A ignored") != std::string::npos; }));
  EXPECT_EQ(d.Stop(server), 0);
  EXPECT_NE(b.Read("C:\\QOR\\Temp\\STATUS").find("KELO running=No"), std::string::npos);
}
