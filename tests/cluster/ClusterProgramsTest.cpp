// Two computers A and B on one machine share a cluster folder; each runs the built qorc and
// oska. Texts and files really travel between them through the share.
#include "setup/ComputerSetup.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/SharedFolder.h"
#include "support/TempPrefix.h"
#include "support/TwoComputers.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qor;
using test::RunOn;
using test::WaitUntil;

namespace {

const char* kHeader = "--- Entry by CFP Default on 12-12-2026 21:00:00.5\r\n";

// Writes a file under a hidden name and renames it into place, as every sender should.
void Drop(const std::string& hostPath, const std::string& bytes) {
  const std::string tmp = fs::path(hostPath).parent_path() / ".drop.tmp";
  fs::create_directories(fs::path(hostPath).parent_path());
  std::ofstream(tmp, std::ios::binary) << bytes;
  fs::rename(tmp, hostPath);
}

void AppendEntry(const std::string& hostPath, const std::string& body) {
  const std::string entry = kHeader + body + "\r\n";
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
  ::close(fd);
}

}  // namespace

TEST(Cluster, TwoComputersExchangeTextsAndFiles) {
  ASSERT_FALSE(test::BinDir().empty());
  test::TwoComputers c("cluster");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  const test::TempPrefix &a = c.a, &b = c.b;
  const std::string &share = c.share, &logs = c.logs;
  ASSERT_TRUE(c.Init());
  EXPECT_NE(test::ReadHostFile(logs + "/init-a").find("created     FileLoc \"QORC Cluster Nodes\" = Q:\\Nodes"), std::string::npos);
  // A second run changes nothing.
  ASSERT_EQ(RunOn(a, {"qor", "init", "--id", "A", "--cluster", share}, logs + "/init-a2"), 0);
  EXPECT_EQ(test::ReadHostFile(logs + "/init-a2").find("created"), std::string::npos) << test::ReadHostFile(logs + "/init-a2");

  EXPECT_TRUE(c.Offline("A"));

  ASSERT_TRUE(c.StartConsoles("5"));
  ASSERT_TRUE(c.StartTransfers("5"));

  // A text from a program on A for KELO on B, and a console user's answer back to A. B knows
  // KELO (its queue is named); texts for a program B does not know never arrive.
  ASSERT_EQ(RunOn(b, {"qor", "db", "set", "C:\\FileLoc", "KELO interface", "C:\\QOR\\KELO\\KELO.interface.POF"},
                  logs + "/known-b"), 0);
  fs::create_directories(b.Host("C:\\QOR\\KELO"));
  const std::string inputA = a.Host(setup::ComputerSetup::kConsoleInput);
  const std::string inputB = b.Host(setup::ComputerSetup::kConsoleInput);
  AppendEntry(inputA, "SET SOURCE = A\r\nSENDTO [B] KELO:hello");
  const std::string keloB = b.Host("C:\\QOR\\KELO\\KELO.interface.POF");
  ASSERT_TRUE(WaitUntil([&] { return test::ReadHostFile(keloB).find("SET SOURCE = A\r\nhello\r\n") != std::string::npos; }))
      << test::ReadHostFile(keloB);
  AppendEntry(inputB, "SET SOURCE = B\r\nSENDTO [A] User:!!");
  ASSERT_TRUE(WaitUntil([&] { return test::ReadHostFile(logs + "/qorc-a").find("User:!!\n") != std::string::npos; }));

  // Upload A -> B, download B -> A, delete on B: requests as KELO writes them on A.
  a.Write("C:\\data\\up.txt", "up data");
  b.Write("C:\\data\\down.txt", "down data");
  fs::create_directories(b.Host("C:\\in"));
  fs::create_directories(a.Host("C:\\in"));
  const std::string commA = a.Host(setup::ComputerSetup::kMessagingDir);
  Drop(commA + "/1", std::string(kHeader) +
                         "ToName B\r\nFromFileLoc \"KELO interface\"\r\nfteAction Copy\r\n"
                         "FromPath C:\\data\\up.txt\r\nToPath C:\\in\\up.txt\r\n\r\n\r\n");
  Drop(commA + "/2", std::string(kHeader) +
                         "FromFileLoc \"KELO interface\"\r\nfteAction Copy\r\nFromName B\r\n"
                         "FromPath C:\\data\\down.txt\r\nToPath C:\\in\\down.txt\r\n\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return b.Read("C:\\in\\up.txt") == "up data"; }));
  ASSERT_TRUE(WaitUntil([&] { return a.Read("C:\\in\\down.txt") == "down data"; }));
  Drop(commA + "/1", std::string(kHeader) + "ToName B\r\nfteAction Delete\r\nToPath C:\\in\\up.txt\r\n\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return !b.Has("C:\\in\\up.txt"); }));
  // Failures are logged with their reason where they happen, and leave nothing behind: a
  // computer outside the cluster (on A), a target folder B lacks, a source B lacks.
  Drop(commA + "/1", std::string(kHeader) + "ToName NOWHERE\r\nfteAction Copy\r\nFromPath C:\\data\\up.txt\r\nToPath C:\\in\\x\r\n");
  Drop(commA + "/2", std::string(kHeader) + "ToName B\r\nfteAction Copy\r\nFromPath C:\\data\\up.txt\r\nToPath C:\\nofolder\\x\r\n");
  Drop(commA + "/3", std::string(kHeader) + "fteAction Copy\r\nFromName B\r\nFromPath C:\\data\\none.txt\r\nToPath C:\\in\\none.txt\r\n");
  const std::string oskaLogA = a.Host("C:\\QOR\\OSKA\\OSKA.log"), oskaLogB = b.Host("C:\\QOR\\OSKA\\OSKA.log");
  ASSERT_TRUE(WaitUntil([&] { return test::ReadHostFile(oskaLogA).find("[NOWHERE] is not in the cluster") != std::string::npos; }));
  ASSERT_TRUE(WaitUntil([&] { return test::ReadHostFile(oskaLogB).find("target folder missing: C:\\nofolder") != std::string::npos; }));
  ASSERT_TRUE(WaitUntil([&] { return test::ReadHostFile(oskaLogB).find("source file missing: C:\\data\\none.txt") != std::string::npos; }));
  EXPECT_FALSE(b.Has("C:\\nofolder"));
  EXPECT_FALSE(a.Has("C:\\in\\none.txt"));
  // The computer that asked learns how each job ended on the other one, in its own log.
  const auto inLogA = [&](const std::string& text) {
    return WaitUntil([&] { return test::ReadHostFile(oskaLogA).find(text) != std::string::npos; });
  };
  EXPECT_TRUE(inLogA("REPORT from [B]: DONE Deliver [A] -> [B] C:\\data\\up.txt -> C:\\in\\up.txt, 7 bytes"))
      << test::ReadHostFile(oskaLogA);
  EXPECT_TRUE(inLogA("REPORT from [B]: DONE Delete [A] -> [B] C:\\in\\up.txt"));
  // B's report once the data had come, or A's own line when B ended the job while it came.
  EXPECT_TRUE(WaitUntil([&] {
    const std::string log = test::ReadHostFile(oskaLogA);
    return log.find("REPORT from [B]: FAILED Deliver [A] -> [B] C:\\data\\up.txt -> C:\\nofolder\\x: target folder missing: "
                    "C:\\nofolder") != std::string::npos ||
           log.find("ToPath [C:\\nofolder\\x]: target folder missing: C:\\nofolder (found by [B] before the data arrived)") !=
               std::string::npos;
  })) << test::ReadHostFile(oskaLogA);
  EXPECT_TRUE(inLogA("REPORT from [B]: FAILED Fetch [A] -> [B] C:\\data\\none.txt -> C:\\in\\none.txt: source file missing: C:\\data\\none.txt"));
  EXPECT_TRUE(inLogA("C:\\in\\down.txt, 9 bytes"));
  ASSERT_TRUE(WaitUntil([&] { return fs::is_empty(commA); }));
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(share + "/Spool/B") && fs::is_empty(share + "/Spool/A"); }));

  // B's console stops: its node goes offline, A's stays online.
  EXPECT_EQ(c.d.Stop(c.qorcB), 0);
  EXPECT_TRUE(c.Offline("B"));
  EXPECT_TRUE(c.Online("A"));
  EXPECT_NE(test::ReadHostFile(b.Host("C:\\QOR\\Temp\\STATUS")).find("QORC running=No"), std::string::npos);
  EXPECT_EQ(c.d.Stop(c.qorcA), 0);
  EXPECT_TRUE(c.Offline("A"));
}

TEST(Cluster, OnceHandlesWhatIsPendingAndExits) {
  test::TempPrefix a("once-a");
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(RunOn(a, {"qor", "init", "--id", "A"}, logs + "/init"), 0);
  const std::string input = a.Host(setup::ComputerSetup::kConsoleInput);
  AppendEntry(input, "SET SOURCE = A\r\nDO KELO:one");
  AppendEntry(input, "SET SOURCE = A\r\nnonsense");
  AppendEntry(input, "SET SOURCE = A\r\nDO KELO:two");
  ASSERT_EQ(RunOn(a, {"qorc", "--once"}, logs + "/qorc"), 0);
  EXPECT_EQ(a.Read("C:\\QOR\\KELO\\KELO.interface.POF").find("SET SOURCE = A\r\none\r\n") != std::string::npos, true);
  EXPECT_NE(a.Read("C:\\QOR\\KELO\\KELO.interface.POF").find("SET SOURCE = A\r\ntwo\r\n"), std::string::npos);
  EXPECT_NE(a.Read("C:\\QOR\\QORC\\QORC.log").find("nonsense"), std::string::npos);
  EXPECT_EQ(RunOn(a, {"qorc", "--poll-ms", "0"}, logs + "/bad"), 2);
}

TEST(Cluster, MenderRepairsStatusByHand) {
  test::TempPrefix a("mender");
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(RunOn(a, {"qor", "init", "--id", "A"}, logs + "/init"), 0);
  // Recorded by `qor init`, so the size check of a fresh computer can start Mender.
  EXPECT_NE(a.Read("C:\\QOR\\Temp\\STATUS").find("Mender path=C:\\QOR\\MENDER\\mender.EXE\r\n"), std::string::npos);
  std::string big = "Local ID=A\r\n";
  for (int i = 0; i < 3000; ++i) big += "KELO running=Yes\r\n\r\n";
  a.Write("C:\\QOR\\Temp\\STATUS", big);
  ASSERT_EQ(RunOn(a, {"mender"}, logs + "/mender"), 0) << test::ReadHostFile(logs + "/mender");
  const std::string after = a.Read("C:\\QOR\\Temp\\STATUS");
  EXPECT_EQ(after.find("KELO running=Yes"), after.rfind("KELO running=Yes"));
  EXPECT_NE(after.find("Local ID=A\r\n"), std::string::npos);
  EXPECT_NE(after.find("Mender running=No"), std::string::npos);
  EXPECT_LT(after.size(), 1000u);
  EXPECT_EQ(RunOn(a, {"mender", "--status"}, logs + "/bad"), 2);
}

TEST(Cluster, SizeCheckStartsMenderWhichRepairsStatus) {
  test::TempPrefix a("mender-started");
  const std::string logs = a.MakeHostDir("out");
  ASSERT_EQ(RunOn(a, {"qor", "init", "--id", "A"}, logs + "/init"), 0);
  // Big enough that the starting program waits for the repair, not only starts it.
  std::string big = "Local ID=A\r\nMender path=C:\\QOR\\MENDER\\mender.EXE\r\n";
  while (big.size() < 60000) big += "KELO running=Yes\r\n";
  a.Write("C:\\QOR\\Temp\\STATUS", big);
  // A failure shows within the test's own wait instead of the ten-minute production time-out.
  ::setenv("QOR_MENDER_WAIT_SECONDS", std::to_string(test::DeadlineSeconds()).c_str(), 1);
  // Any STATUS access of a family program runs the size check; it starts Mender minimized.
  const int rc = RunOn(a, {"qor", "status", "local-id"}, logs + "/qor");
  ::unsetenv("QOR_MENDER_WAIT_SECONDS");
  EXPECT_EQ(rc, 0) << test::ReadHostFile(logs + "/qor");
  EXPECT_EQ(test::ReadHostFile(logs + "/qor").find("mender:"), std::string::npos) << test::ReadHostFile(logs + "/qor");
  ASSERT_TRUE(WaitUntil([&] {
    const std::string s = a.Read("C:\\QOR\\Temp\\STATUS");
    return s.size() < 1000 && s.find("Mender running=No") != std::string::npos;
  })) << a.Read("C:\\QOR\\Temp\\STATUS").size() << " bytes\n" << test::ReadHostFile(logs + "/qor");
}
