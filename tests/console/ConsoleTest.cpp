// The console in this process: delivery here, texts parked for other computers, and texts
// held back from a full queue.
#include "cfp/Cfp.h"
#include "cluster/ClusterShare.h"
#include "console/Console.h"
#include "host/FileOps.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "support/InitializedComputer.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace qor;
using cluster::ClusterShare;
using test::InitializedComputer;

TEST_F(InitializedComputer, ConsoleDeliversToProgramsOfThisComputer) {
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  EXPECT_TRUE(status::IsAppRunning("QORC"));
  EXPECT_TRUE(ClusterShare::Locate().IsOnline("HOST1"));

  // Malformed commands in between must neither stall the queue nor reach anyone.
  // Everything in this queue comes from this computer: an unspecified sender becomes it, and a
  // claim to be another computer is refused.
  Queue("SET SOURCE = 0.0.0.0\r\nDO KELO: Access please");
  Queue("SET SOURCE = HOST1\r\nFROBNICATE KELO:x");
  Queue("SET SOURCE = HOST1\r\nSENDTO [HOST1 KELO:x");
  Queue("SET SOURCE = HOST1\r\nDO ..\\..\\evil:x");
  Queue("SET SOURCE = HOST1\r\nDO no colon here");
  Queue("SET SOURCE = 10.0.0.7\r\nDO KELO:forged");
  Queue("SET SOURCE = HOST1\r\nSENDTO [host1] User:!!");
  Queue("SET SOURCE = host1\r\nSENDTO [0.0.0.0] VIEWER:Open theFile, C:\\a.txt\r\nsecond line");
  while (console.Poll() > 0) {
  }

  // KELO had no interface key yet: the console names the default its receiver would choose.
  EXPECT_EQ(FileLoc("KELO interface"), "C:\\QOR\\KELO\\KELO.interface.POF");
  std::string kelo = FileLoc("KELO interface");
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "SET SOURCE = HOST1\r\n Access please\r\n");
  cfp::DeleteTopEntry(kelo);
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "");
  std::string viewer = FileLoc("VIEWER interface");
  EXPECT_EQ(cfp::ReadTopEntry(viewer), "SET SOURCE = host1\r\nOpen theFile, C:\\a.txt\r\nsecond line\r\n");
  EXPECT_EQ(user.str(), "User:!!\n");
  EXPECT_EQ(host::Stat(FileLoc("QORC PO Input"))->size, 0);
  EXPECT_FALSE(host::Exists("C:\\evil.interface.POF"));

  console.Stop();
  EXPECT_FALSE(status::IsAppRunning("QORC"));
  EXPECT_FALSE(ClusterShare::Locate().IsOnline("HOST1"));
  EXPECT_TRUE(ClusterShare::Locate().IsMember("HOST1"));
}

TEST_F(InitializedComputer, ConsoleParksTextsForOtherComputersInTheirInbox) {
  const ClusterShare share = ClusterShare::Locate();
  ASSERT_TRUE(share.MarkNode("HOSTB", false));
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  Queue("SET SOURCE = HOST1\r\nSENDTO [hostb] KELO:hello");
  Queue("SET SOURCE = HOST1\r\nSENDTO [STRANGER] KELO:lost");
  Queue("SET SOURCE = HOST1\r\nSENDTO [../x] KELO:lost");
  while (console.Poll() > 0) {
  }
  const auto parked = ClusterShare::Pending(share.InboxDir("HOSTB"), "");
  ASSERT_EQ(parked.size(), 1u);
  EXPECT_EQ(host::ReadWhole(share.InboxDir("HOSTB") + "\\" + parked[0]).value(),
            "QORC FROM HOST1\r\nSET SOURCE = HOST1\r\nKELO:hello");
  EXPECT_FALSE(host::IsDirectory(share.InboxDir("STRANGER")));
  console.Stop();
}

TEST_F(InitializedComputer, ConsoleTakesFromPeersOnlyTextsTheySentForProgramsItKnows) {
  const ClusterShare share = ClusterShare::Locate();
  ASSERT_TRUE(share.MarkNode("HOSTB", true));
  (void)msg::InterfaceFileOf("KELO");
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  const std::string inbox = share.InboxDir("HOST1");
  int n = 0;
  auto drop = [&](const std::string& item) {
    ASSERT_TRUE(host::WriteAtomic(inbox + "\\" + ClusterShare::UniqueName() + "-" + std::to_string(n++), item, false));
  };
  drop("QORC FROM HOSTB\r\nSET SOURCE = HOST1\r\nKELO:EXIT");    // posing as this computer
  drop("QORC FROM HOSTB\r\nSET SOURCE = 0.0.0.0\r\nKELO:EXIT");  // posing as nobody
  drop("QORC FROM HOSTB\r\nKELO:EXIT");                           // no sender at all
  drop("QORC FROM HOSTB\r\nSET SOURCE = HOSTB\r\nFoo123: hi");   // a program HOST1 lacks
  drop("QORC FROM hostb\r\nSET SOURCE = HOSTB\r\nKELO:hello");
  while (console.Poll() > 0) {
  }
  std::string kelo = FileLoc("KELO interface");
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "SET SOURCE = HOSTB\r\nhello\r\n");
  cfp::DeleteTopEntry(kelo);
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "");
  EXPECT_EQ(FileLoc("Foo123 interface"), "");
  EXPECT_TRUE(ClusterShare::Pending(inbox, "").empty());
  console.Stop();
}

TEST_F(InitializedComputer, ConsoleHoldsTextsBackFromAFullQueueAndKeepsTheirOrder) {
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  // KELO is not reading: its queue has reached the limit.
  std::string kelo = msg::InterfaceFileOf("KELO");
  EXPECT_TRUE(cfp::WriteEntry(kelo, "SET SOURCE = HOST1\r\n" + std::string(console::Console::kQueueLimitBytes, 'x')));
  const auto fullSize = host::Stat(kelo)->size;
  for (const char* text : {"KELO:one", "VIEWER:other", "KELO:two"}) Queue(std::string("SET SOURCE = HOST1\r\nDO ") + text);
  while (console.Poll() > 0) {
  }
  // Nothing more reaches KELO, the other program is not held up, and KELO's texts wait.
  EXPECT_EQ(host::Stat(kelo)->size, fullSize);
  std::string viewer = FileLoc("VIEWER interface");
  EXPECT_EQ(cfp::ReadTopEntry(viewer), "SET SOURCE = HOST1\r\nother\r\n");
  const ClusterShare share = ClusterShare::Locate();
  EXPECT_EQ(ClusterShare::Pending(share.InboxDir("HOST1"), "").size(), 2u);

  // KELO takes its big entry; a text queued now must still come after the waiting ones.
  cfp::DeleteTopEntry(kelo);
  Queue("SET SOURCE = HOST1\r\nDO KELO:three");
  while (console.Poll() > 0) {
  }
  std::vector<std::string> got;
  for (std::string text; !(text = cfp::ReadTopEntry(kelo)).empty(); cfp::DeleteTopEntry(kelo)) got.push_back(text);
  EXPECT_EQ(got, (std::vector<std::string>{"SET SOURCE = HOST1\r\none\r\n", "SET SOURCE = HOST1\r\ntwo\r\n",
                                           "SET SOURCE = HOST1\r\nthree\r\n"}));
  EXPECT_TRUE(ClusterShare::Pending(share.InboxDir("HOST1"), "").empty());
  console.Stop();
}

TEST_F(InitializedComputer, AConsoleKilledAfterDeliveringKeepsTheInboxItemAndDeliversItAgain) {
  const ClusterShare share = ClusterShare::Locate();
  ASSERT_TRUE(share.MarkNode("HOSTB", true));
  (void)msg::InterfaceFileOf("KELO");
  const std::string inbox = share.InboxDir("HOST1");
  ASSERT_TRUE(host::WriteAtomic(inbox + "\\" + ClusterShare::UniqueName() + "-0",
                                "QORC FROM HOSTB\r\nSET SOURCE = HOSTB\r\nKELO:hello", false));
  // Killed between delivering the text and removing its item.
  EXPECT_EXIT(
      {
        ::setenv("QOR_TEST_FAULT", "console-delivered", 1);
        std::ostringstream user;
        console::Console console(user, log);
        console.Start();
        (void)console.Poll();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(86), "");
  std::string kelo = FileLoc("KELO interface");
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "SET SOURCE = HOSTB\r\nhello\r\n");
  EXPECT_EQ(ClusterShare::Pending(inbox, "").size(), 1u);
  // The next console delivers it again and removes it: twice, never lost.
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  while (console.Poll() > 0) {
  }
  EXPECT_TRUE(ClusterShare::Pending(inbox, "").empty());
  int delivered = 0;
  while (cfp::ReadTopEntry(kelo) == "SET SOURCE = HOSTB\r\nhello\r\n") {
    ++delivered;
    cfp::DeleteTopEntry(kelo);
  }
  EXPECT_EQ(delivered, 2);
  console.Stop();
}
