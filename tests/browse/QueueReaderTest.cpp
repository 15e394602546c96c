#include "browse/FamilyMessenger.h"
#include "browse/Protocol.h"
#include "browse/QueueReader.h"
#include "cfp/Cfp.h"
#include "host/Clock.h"
#include "messaging/Messaging.h"
#include "support/KeloComputer.h"
#include "support/TempPrefix.h"
#include "support/Wait.h"

#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using namespace qor;

namespace {

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

std::vector<messaging::Received> Batch(int first, int count) {
  std::vector<messaging::Received> b;
  for (int i = first; i < first + count; ++i) b.push_back({"10.0.0.2", "m" + std::to_string(i)});
  return b;
}

}  // namespace

// The buffer is bounded by the batch: the next is taken once the receiver popped the last
// message of the one before, and the receiver hears of each batch through the descriptor.
TEST(QueueReader, TakesTheNextBatchOnlyOnceTheLastWasPoppedAndSaysWhenOneCame) {
  std::atomic<int> takes{0};
  browse::QueueReader reader([&] { return Batch(3 * takes++, 3); }, "", 60000);
  EXPECT_EQ(reader.ReadyDescriptor(), -1);
  ASSERT_TRUE(reader.Start());
  ASSERT_TRUE(Readable(reader.ReadyDescriptor(), static_cast<int>(test::DeadlineSeconds() * 1000)));
  reader.DrainReady();
  EXPECT_FALSE(Readable(reader.ReadyDescriptor(), 0));
  EXPECT_EQ(reader.Pop()->text, "m0");
  EXPECT_EQ(reader.Pop()->text, "m1");
  EXPECT_EQ(takes.load(), 1) << "a take while the buffer still held messages";
  EXPECT_EQ(reader.Pop()->text, "m2");
  ASSERT_TRUE(test::WaitUntil([&] { return takes.load() == 2; }));
  ASSERT_TRUE(test::WaitUntil([&] { return Readable(reader.ReadyDescriptor(), 0); }));
  const auto next = reader.Pop();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "m3");
  EXPECT_EQ(next->source, "10.0.0.2");
  reader.Stop();
  // What was taken is still there after the stop.
  EXPECT_EQ(reader.Pop()->text, "m4");
  EXPECT_EQ(reader.Pop()->text, "m5");
  EXPECT_FALSE(reader.Pop());
}

// A reader waiting for the queue to change is woken to stop, not left to end its pause.
TEST(QueueReader, StopsAtOnceWhileWaitingForTheQueue) {
  std::atomic<int> takes{0};
  browse::QueueReader reader(
      [&] {
        ++takes;
        return std::vector<messaging::Received>{};
      },
      "", 600000);
  ASSERT_TRUE(reader.Start());
  ASSERT_TRUE(test::WaitUntil([&] { return takes.load() >= 1; }));
  const double t0 = host::MonotonicSeconds();
  reader.Stop();
  EXPECT_FALSE(reader.Running());
  EXPECT_LT(host::MonotonicSeconds() - t0, test::DeadlineSeconds());
  EXPECT_FALSE(reader.Pop());
}

// The program's messenger with its reader: every message comes, once, in the order it was
// written: across a stop of the reader that leaves messages in its buffer (received first,
// then the queue is read on this thread), and while another thread writes into the queue the
// whole time, racing the reader.
TEST(QueueReader, TheMessengerReceivesEveryMessageInOrderAcrossAStopAndARacingWriter) {
  test::TempPrefix computer{"queue-reader"};
  test::BecomeKelo(computer);
  cfp::InitInterfaceFiles();
  browse::FamilyMessenger messenger;
  ASSERT_FALSE(messenger.InputHostPath().empty());
  const std::string queue = messaging::InterfaceFileOf(browse::kAppName, false);
  const auto write = [queue](int first, int last) {
    for (int i = first; i < last; ++i) {
      std::string path = queue;
      (void)cfp::WriteEntry(path, "SET SOURCE = 10.0.0.2\r\nmessage " + std::to_string(i));
    }
  };
  std::vector<std::string> got;
  const auto receiveOne = [&] {
    const std::string text = messenger.ReceiveNext();
    if (text.empty()) return false;
    got.push_back(text);
    EXPECT_EQ(messenger.LastSource(), "10.0.0.2");
    return true;
  };
  const auto receiveUntil = [&](std::size_t count) {
    return test::WaitUntil([&] {
      while (got.size() < count && receiveOne()) {
      }
      return got.size() >= count;
    });
  };

  // The reader's first take holds all of these; most are still in its buffer at the stop.
  write(0, 1000);
  ASSERT_TRUE(messenger.StartReading());
  ASSERT_TRUE(receiveUntil(300));
  messenger.StopReading();
  EXPECT_EQ(messenger.ReadyDescriptor(), -1);
  std::thread writer(write, 1000, 3000);
  EXPECT_TRUE(receiveUntil(1500));
  ASSERT_TRUE(messenger.StartReading());
  EXPECT_TRUE(receiveUntil(3000));
  writer.join();
  EXPECT_FALSE(receiveOne());
  ASSERT_EQ(got.size(), 3000u);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], "message " + std::to_string(i));
}
