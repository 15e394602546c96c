// The console in this process: delivery here, texts parked for other computers, and texts
// held back from a full queue.
#include "cfp/Cfp.h"
#include "cluster/ClusterShare.h"
#include "console/Console.h"
#include "host/FileOps.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "support/InitializedComputer.h"
#include "support/SignedItems.h"

#include <gtest/gtest.h>
#include <optional>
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

namespace {

// A running console of HOST1, and items that its peer HOSTB's console leaves in its inbox.
class ConsoleWithPeer : public InitializedComputer {
 protected:
  void SetUp() override {
    InitializedComputer::SetUp();
    share = ClusterShare::Locate();
    ASSERT_TRUE(share.MarkNode("HOSTB", true, true, keyB.PublicKey()));
    (void)messaging::InterfaceFileOf("KELO");
    console.emplace(user, log);
    console->Start();
    inbox = share.InboxDir("HOST1");
  }
  void TearDown() override {
    if (console) console->Stop();
  }
  // As HOSTB's console leaves it: signed for HOST1.
  void drop(const std::string& item) {
    ASSERT_TRUE(host::WriteAtomic(inbox + "\\" + ClusterShare::UniqueName() + "-" + std::to_string(n++),
                                  test::SignedConsoleItem(keyB, "HOSTB", "HOST1", item), false));
  }

  keys::ComputerKey keyB = test::NewKey();
  ClusterShare share{""};
  std::ostringstream user;
  std::optional<console::Console> console;
  std::string inbox;
  int n = 0;
};

}  // namespace

TEST_F(ConsoleWithPeer, ConsoleTakesFromPeersOnlyTextsTheySentForProgramsItKnows) {
  drop("QORC FROM HOSTB\r\nSET SOURCE = HOST1\r\nKELO:EXIT");    // posing as this computer
  drop("QORC FROM HOSTB\r\nSET SOURCE = 0.0.0.0\r\nKELO:EXIT");  // posing as nobody
  drop("QORC FROM HOSTB\r\nKELO:EXIT");                           // no sender at all
  drop("QORC FROM HOSTB\r\nSET SOURCE = HOSTB\r\nFoo123: hi");   // a program HOST1 lacks
  drop("QORC FROM hostb\r\nSET SOURCE = HOSTB\r\nKELO:hello");
  while (console->Poll() > 0) {
  }
  std::string kelo = FileLoc("KELO interface");
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "SET SOURCE = HOSTB\r\nhello\r\n");
  cfp::DeleteTopEntry(kelo);
  EXPECT_EQ(cfp::ReadTopEntry(kelo), "");
  EXPECT_EQ(FileLoc("Foo123 interface"), "");
  EXPECT_TRUE(ClusterShare::Pending(inbox, "").empty());
}

TEST_F(InitializedComputer, ConsoleHoldsTextsBackFromAFullQueueAndKeepsTheirOrder) {
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  // KELO is not reading: its queue has reached the limit.
  std::string kelo = messaging::InterfaceFileOf("KELO");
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
  // Both in one item: this console reads items of several texts.
  EXPECT_EQ(ClusterShare::Pending(share.InboxDir("HOST1"), "").size(), 1u);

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
  const keys::ComputerKey keyB = test::NewKey();
  ASSERT_TRUE(share.MarkNode("HOSTB", true, false, keyB.PublicKey()));
  (void)messaging::InterfaceFileOf("KELO");
  const std::string inbox = share.InboxDir("HOST1");
  ASSERT_TRUE(host::WriteAtomic(inbox + "\\" + ClusterShare::UniqueName() + "-0",
                                test::SignedConsoleItem(keyB, "HOSTB", "HOST1", "QORC FROM HOSTB\r\nSET SOURCE = HOSTB\r\nKELO:hello"),
                                false));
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

TEST_F(InitializedComputer, AConsoleKilledAfterForwardingKeepsTheQueueEntryAndForwardsItAgain) {
  const ClusterShare share = ClusterShare::Locate();
  ASSERT_TRUE(share.MarkNode("HOSTB", true));
  Queue("SET SOURCE = HOST1\r\nSENDTO [HOSTB] KELO:hello");
  // Killed between writing the text into HOSTB's inbox and removing it from the queue.
  EXPECT_EXIT(
      {
        ::setenv("QOR_TEST_FAULT", "console-forwarded", 1);
        std::ostringstream user;
        console::Console console(user, log);
        console.Start();
        (void)console.Poll();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(86), "");
  EXPECT_EQ(ClusterShare::Pending(share.InboxDir("HOSTB"), "").size(), 1u);
  std::string input = FileLoc("QORC PO Input");
  EXPECT_EQ(cfp::ReadTopEntry(input), "SET SOURCE = HOST1\r\nSENDTO [HOSTB] KELO:hello\r\n");
  // The next console forwards it again and removes it: twice, never lost.
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  while (console.Poll() > 0) {
  }
  EXPECT_EQ(cfp::ReadTopEntry(input), "");
  const auto items = ClusterShare::Pending(share.InboxDir("HOSTB"), "");
  ASSERT_EQ(items.size(), 2u);
  for (const auto& name : items)
    EXPECT_NE(host::ReadWhole(share.InboxDir("HOSTB") + "\\" + name).value_or("").find("KELO:hello"), std::string::npos);
  console.Stop();
}

namespace {

// An inbox item of several texts as a console that reads them writes it.
std::string BatchItem(const std::string& from, const std::vector<std::string>& sourcedTexts) {
  std::string item = "QORC BATCH FROM " + from + "\r\n";
  for (const auto& t : sourcedTexts) item += std::to_string(t.size()) + "\r\n" + t + "\r\n";
  return item;
}

std::vector<std::string> TakeAll(std::string queue) { return cfp::TakeEntries(queue, 1000); }

}  // namespace

TEST_F(InitializedComputer, ConsoleForwardsABurstAsOneItemOnlyToAConsoleThatReadsSuch) {
  const ClusterShare share = ClusterShare::Locate();
  ASSERT_TRUE(share.MarkNode("HOSTB", true, true));
  ASSERT_TRUE(share.MarkNode("HOSTC", true));  // its console writes and reads one text per item
  std::ostringstream user;
  console::Console console(user, log);
  console.Start();
  EXPECT_TRUE(share.ReadsBatches("HOST1"));
  EXPECT_FALSE(share.ReadsBatches("HOSTC"));
  for (const char* to : {"hostb", "HOSTC"}) {
    Queue(std::string("SET SOURCE = HOST1\r\nSENDTO [") + to + "] KELO:one");
    Queue(std::string("SET SOURCE = HOST1\r\nSENDTO [") + to + "] VIEWER:alone");
    Queue(std::string("SET SOURCE = HOST1\r\nSENDTO [") + to + "] KELO:File list,a)1]2>3\r\nb)4]5>6\r\n");
  }
  (void)console.Poll();

  const auto older = ClusterShare::Pending(share.InboxDir("HOSTC"), "");
  ASSERT_EQ(older.size(), 3u);
  EXPECT_EQ(host::ReadWhole(share.InboxDir("HOSTC") + "\\" + older[0]).value(),
            "QORC FROM HOST1\r\nSET SOURCE = HOST1\r\nKELO:one");

  // HOSTB: one item for KELO's two texts, and the lone VIEWER text in the form every console reads.
  const std::string inboxB = share.InboxDir("HOSTB");
  const auto items = ClusterShare::Pending(inboxB, "");
  ASSERT_EQ(items.size(), 2u);
  const std::string kelo = items[0].find("=KELO") != std::string::npos ? items[0] : items[1];
  const std::string viewer = kelo == items[0] ? items[1] : items[0];
  EXPECT_EQ(host::ReadWhole(inboxB + "\\" + viewer).value(), "QORC FROM HOST1\r\nSET SOURCE = HOST1\r\nVIEWER:alone");
  EXPECT_EQ(host::ReadWhole(inboxB + "\\" + kelo).value(),
            BatchItem("HOST1", {"SET SOURCE = HOST1\r\nKELO:one", "SET SOURCE = HOST1\r\nKELO:File list,a)1]2>3\r\nb)4]5>6\r\n"}));

  // Read back (here, by the computer that wrote it, signed for itself): the same texts as
  // singles give, in order, in one append.
  const auto own = keys::ComputerKey::Load();
  ASSERT_TRUE(own);
  ASSERT_TRUE(host::WriteAtomic(share.InboxDir("HOST1") + "\\" + kelo,
                                test::SignedConsoleItem(*own, "HOST1", "HOST1", host::ReadWhole(inboxB + "\\" + kelo).value()),
                                false));
  ASSERT_TRUE(host::Remove(inboxB + "\\" + kelo));
  while (console.Poll() > 0) {
  }
  EXPECT_EQ(TakeAll(messaging::InterfaceFileOf("KELO")),
            (std::vector<std::string>{"SET SOURCE = HOST1\r\none\r\n", "SET SOURCE = HOST1\r\nFile list,a)1]2>3\r\nb)4]5>6\r\n\r\n"}));
  EXPECT_TRUE(ClusterShare::Pending(share.InboxDir("HOST1"), "").empty());
  console.Stop();
}

TEST_F(ConsoleWithPeer, ConsoleSplitsAPeersBatchAndChecksEachTextAsItChecksASingleOne) {
  drop(BatchItem("hostb", {"SET SOURCE = HOSTB\r\nKELO:first",
                           "SET SOURCE = HOST1\r\nKELO:EXIT",  // posing as this computer
                           "SET SOURCE = HOSTB\r\nFoo123: hi",  // a program HOST1 lacks
                           "KELO:EXIT",                         // no sender at all
                           "SET SOURCE = HOSTB\r\nKELO:3\r\nlines\r\n"}));
  drop("QORC FROM HOSTB\r\nSET SOURCE = HOSTB\r\nKELO:from an older console");
  // Cut short, or a length that runs past the end: nothing of it is believed.
  drop(BatchItem("HOSTB", {"SET SOURCE = HOSTB\r\nKELO:lost"}).substr(0, 30));
  drop("QORC BATCH FROM HOSTB\r\n99\r\nSET SOURCE = HOSTB\r\nKELO:lost\r\n");
  drop("QORC BATCH FROM HOSTB\r\nx\r\nSET SOURCE = HOSTB\r\nKELO:lost\r\n");
  drop(BatchItem("HOSTB", {"SET SOURCE = HOSTB\r\nKELO:last"}));
  while (console->Poll() > 0) {
  }
  EXPECT_EQ(TakeAll(FileLoc("KELO interface")),
            (std::vector<std::string>{"SET SOURCE = HOSTB\r\nfirst\r\n", "SET SOURCE = HOSTB\r\n3\r\nlines\r\n\r\n",
                                      "SET SOURCE = HOSTB\r\nfrom an older console\r\n", "SET SOURCE = HOSTB\r\nlast\r\n"}));
  EXPECT_EQ(FileLoc("Foo123 interface"), "");
  EXPECT_TRUE(ClusterShare::Pending(inbox, "").empty());
}
