// The transfer service on one computer: message files, requests it carries out or refuses,
// and message files a stopped service had taken.
#include "cluster/ClusterShare.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "support/Files.h"
#include "support/InitializedComputer.h"
#include "support/SignedItems.h"
#include "transfer/JobRecord.h"
#include "transfer/TransferRequest.h"
#include "transfer/TransferService.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace qor;
using test::InitializedComputer;

TEST(TransferRequests, MessageFilesParse) {
  const std::string file =
      "--- Entry by CFP Default on 08-16-2004 13:45:07.25\r\n"
      "ToName 10.0.0.7\r\nFromFileLoc \"KELO interface\"\r\nfteAction Copy\r\n"
      "FromPath C:\\a\\x.txt\r\nToPath C:\\in\\x.txt\r\njobid A-1 \r\nIfExists KeepBoth\r\n\r\n\r\n"
      "--- Entry by CFP Default on 08-16-2004 13:45:07.5\r\n"
      "FROMFILELOC \"KELO interface\"\r\nfteaction copy\r\nFromName  hostb \r\nFromPath C:\\b\r\nToPath D:\\c\r\n\r\n"
      "--- Entry by CFP Default on 08-16-2004 13:45:08\r\n"
      "--- Entry by CFP Default on 08-16-2004 13:45:09\r\n"
      "ToName \r\nfteAction Delete\r\nToPath C:\\gone\r\n";
  const auto r = transfer::TransferRequest::ParseMessageFile(file);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].action, transfer::TransferRequest::Action::Copy);
  EXPECT_TRUE(r[0].hasToName);
  EXPECT_EQ(r[0].toName, "10.0.0.7");
  EXPECT_FALSE(r[0].hasFromName);
  EXPECT_EQ(r[0].fromPath, "C:\\a\\x.txt");
  EXPECT_EQ(r[0].toPath, "C:\\in\\x.txt");
  EXPECT_EQ(r[0].fromFileLoc, "KELO interface");
  EXPECT_EQ(r[0].jobId, "A-1");
  EXPECT_EQ(r[0].ifExists, "KeepBoth");
  EXPECT_EQ(r[1].jobId, "") << "older askers name no job";
  EXPECT_TRUE(r[1].hasFromName);
  EXPECT_EQ(r[1].fromName, "hostb");
  EXPECT_FALSE(r[1].hasToName);
  EXPECT_EQ(r[2].action, transfer::TransferRequest::Action::Delete);
  EXPECT_TRUE(r[2].hasToName);
  EXPECT_EQ(r[2].toName, "");
}

TEST_F(InitializedComputer, TransferServiceOnOneComputer) {
  transfer::TransferService oska(log);
  oska.Start();
  EXPECT_TRUE(status::IsAppRunning("OSKA"));
  p.Write("C:\\data\\x.txt", "payload");
  p.Write("C:\\in\\old.txt", "old");
  p.Write("C:\\in\\x.txt", "older copy");
  const std::string comm = FileLoc("OSKA_COMM");
  // Written as the messaging layer writes requests, into numbered files.
  EXPECT_TRUE(messaging::SendText("KELO", "HOST1", "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\x.txt\r\n"));
  EXPECT_TRUE(messaging::SendText("KELO", "[don't]", "fteAction Copy\r\nFromName 0.0.0.0\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\y.txt\r\n"));
  EXPECT_TRUE(messaging::SendText("KELO", "host1", "fteAction Delete\r\nToPath C:\\in\\old.txt\r\n"));
  EXPECT_TRUE(messaging::SendText("KELO", "HOST1", "fteAction Copy\r\nFromPath C:\\data\\missing.txt\r\nToPath C:\\in\\m.txt\r\n"));
  EXPECT_TRUE(messaging::SendText("KELO", "HOST1", "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\nofolder\\x.txt\r\n"));
  EXPECT_TRUE(messaging::SendText("KELO", "ELSEWHERE", "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\e.txt\r\n"));
  EXPECT_TRUE(messaging::SendText("KELO", "HOST1", "hello, no request"));
  ASSERT_TRUE(host::Exists(comm + "\\7"));
  EXPECT_EQ(oska.PollMessages(), 7);

  EXPECT_EQ(p.Read("C:\\in\\x.txt"), "payload");
  EXPECT_EQ(p.Read("C:\\in\\y.txt"), "payload");
  EXPECT_FALSE(p.Has("C:\\in\\old.txt"));
  EXPECT_FALSE(p.Has("C:\\in\\m.txt"));
  EXPECT_FALSE(p.Has("C:\\in\\e.txt"));
  EXPECT_FALSE(p.Has("C:\\nofolder"));
  // Every message file is gone, hidden leftovers included.
  EXPECT_TRUE(host::List(comm)->empty());
  auto in = host::List("C:\\in");
  EXPECT_EQ(in->size(), 2u);  // x.txt and y.txt, no temporaries

  const std::string logText = host::ReadWhole(host::ProgramDir() + "\\TEST.log").value_or("");
  for (const char* reason : {"source file missing", "target folder missing", "not in the cluster",
                             "not a file-transfer request"})
    EXPECT_NE(logText.find(reason), std::string::npos) << reason << "\n" << logText;
  oska.Stop();
  EXPECT_FALSE(status::IsAppRunning("OSKA"));
}

// A named pipe as the source of a copy: the service says what it is and goes on, never waiting
// for a writer (which would stop every transfer of this computer); the job ends failed with
// that reason in its record.
TEST_F(InitializedComputer, ANamedPipeIsNoSourceAndNothingWaitsOnIt) {
  transfer::TransferService oska(log);
  oska.Start();
  p.Write("C:\\in\\keep", "");
  ASSERT_TRUE(host::MakeDirectories("C:\\data"));
  test::PipeWatch pipe(p.Host("C:\\data\\pipe"));
  ASSERT_TRUE(pipe.made());
  const std::string job = transfer::NewJobId("HOST1");
  std::string here = "HOST1", to = "C:\\in\\pipe";
  ASSERT_TRUE(messaging::RequestUpload("KELO", here, "C:\\data\\pipe", to, messaging::kPlainPath, job, "KeepBoth"));
  EXPECT_EQ(oska.PollMessages(), 1);
  const auto record = transfer::JobRecords(cluster::ClusterShare::Locate()).Read(job);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, transfer::JobRecord::State::Failed);
  EXPECT_EQ(record->reason, "source is a named pipe, not a file: C:\\data\\pipe");
  EXPECT_FALSE(p.Has("C:\\in\\pipe"));
  EXPECT_EQ(pipe.waitedOn(), 0);
  oska.Stop();
}

TEST_F(InitializedComputer, TransferServiceResumesFilesAStoppedServiceHadTaken) {
  p.Write("C:\\data\\x.txt", "payload");
  p.Write("C:\\in\\keep", "");
  const std::string comm = FileLoc("OSKA_COMM");
  const std::string request = "--- Entry by CFP Default on 08-16-2004 13:45:07\r\n"
                              "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\x.txt\r\n";
  // Taken by a service that is gone (no such process), and by one that still runs (this one).
  ASSERT_TRUE(host::WriteWhole(comm + "\\.4.oska.2147483646", request));
  ASSERT_TRUE(host::WriteWhole(comm + "\\.5.oska." + std::to_string(::getppid()), request));
  transfer::TransferService oska(log);
  oska.Start();
  EXPECT_EQ(p.Read("C:\\in\\x.txt"), "payload");
  EXPECT_FALSE(host::Stat(comm + "\\.4.oska.2147483646"));
  EXPECT_TRUE(host::Stat(comm + "\\.5.oska." + std::to_string(::getppid())));
  oska.Stop();
}

// A service killed at the worst moments: after taking a message file out of the messaging
// folder, and after moving a delivered file into place but before removing its job. The next
// service finishes the work; nothing is lost.
TEST_F(InitializedComputer, AServiceKilledMidWayLeavesWorkTheNextOneFinishes) {
  p.Write("C:\\data\\x.txt", "payload");
  p.Write("C:\\in\\keep", "");
  const std::string comm = FileLoc("OSKA_COMM");
  ASSERT_TRUE(messaging::SendText("KELO", "HOST1", "fteAction Copy\r\nFromPath C:\\data\\x.txt\r\nToPath C:\\in\\x.txt\r\n"));
  const cluster::ClusterShare share = cluster::ClusterShare::Locate();
  const keys::ComputerKey keyB = test::NewKey();
  ASSERT_TRUE(share.MarkNode("HOSTB", true, false, keyB.PublicKey()));
  ASSERT_TRUE(share.EnsureComputerFolders("HOST1"));
  const std::string spool = share.SpoolDir("HOST1") + "\\";
  ASSERT_TRUE(host::WriteWhole(spool + "00000000000000000001-a.dat", "from b"));
  ASSERT_TRUE(host::WriteWhole(spool + "00000000000000000001-a.job",
                               test::SignedSpoolJob(keyB, "HOSTB", "HOST1", "Action Deliver\r\nFrom HOSTB\r\nToPath C:\\in\\b.txt\r\n")));

  auto killedAt = [&](const char* step) {
    EXPECT_EXIT(
        {
          ::setenv("QOR_TEST_FAULT", step, 1);
          transfer::TransferService oska(log);
          oska.Start();
          (void)oska.Poll();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(86), "")
        << step;
  };
  killedAt("transfer-taken");
  EXPECT_FALSE(p.Has("C:\\in\\x.txt"));  // taken out of the folder, not carried out
  EXPECT_EQ(host::List(comm)->size(), 1u);  // still there under its hidden name
  killedAt("transfer-delivered");            // resumes the request, then dies on the job
  EXPECT_EQ(p.Read("C:\\in\\b.txt"), "from b");  // delivered, but its job is still there
  EXPECT_TRUE(host::Exists(spool + "00000000000000000001-a.job"));

  transfer::TransferService oska(log);
  oska.Start();
  while (oska.Poll() > 0) {
  }
  EXPECT_EQ(p.Read("C:\\in\\x.txt"), "payload");
  EXPECT_EQ(p.Read("C:\\in\\b.txt"), "from b");
  EXPECT_TRUE(host::List(comm)->empty());
  EXPECT_FALSE(host::Exists(spool + "00000000000000000001-a.job"));
  const std::string logText = host::ReadWhole(host::ProgramDir() + "\\TEST.log").value_or("");
  // Its record says it arrived: the job is not carried out twice.
  EXPECT_NE(logText.find("has ended already: arrived"), std::string::npos) << logText;
  oska.Stop();
}
