#include "host/ServiceLoop.h"

#include "host/ChangeWatcher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace qor;
using host::ServiceLoop;

TEST(ServiceLoop, OncePollsUntilNothingIsLeftAndAStopEndsTheLoop) {
  ServiceLoop::ResetStop();
  int pending = 3, polls = 0;
  host::ServiceOptions once;
  once.once = true;
  ServiceLoop::RunPolling(once, [&] {
    ++polls;
    return pending > 0 ? pending-- : 0;
  });
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(polls, 4);

  // Without --once only a stop request ends it; idle polls pause in between.
  host::ServiceOptions serve;
  serve.pollMs = 1;
  polls = 0;
  ServiceLoop::RunPolling(serve, [&] {
    if (++polls == 5) ServiceLoop::RequestStop();
    return 0;
  });
  EXPECT_EQ(polls, 5);
  EXPECT_TRUE(ServiceLoop::StopRequested());
  ServiceLoop::ResetStop();
}

TEST(ServiceLoop, OptionsAndUsageErrors) {
  auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "qorc");
    return ServiceLoop::Parse(static_cast<int>(args.size()), const_cast<char**>(args.data()));
  };
  EXPECT_EQ(parse({"--poll-ms", "5"}).pollMs, 5);
  EXPECT_EQ(parse({"--poll-ms=7", "--once", "--minimized"}).pollMs, 7);
  EXPECT_TRUE(parse({"--once"}).once);
  for (std::vector<const char*> bad : {std::vector<const char*>{"--poll-ms", "0"}, {"--poll-ms"}, {"--poll-ms=x"}, {"--bogus"}})
    EXPECT_FALSE(parse(bad).error.empty()) << bad[0];
}

#ifdef __linux__
// A pause ends when the watched file is written, replaced or made, and lasts its full time
// when only files beside it change (the program's own lock, swap and log files).
TEST(ChangeWatcher, AChangeOfTheWatchedFileEndsThePauseAndItsNeighboursDoNot) {
  char dir[] = "/tmp/kelo-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string queue = std::string(dir) + "/KELO.interface.POF", beside = std::string(dir) + "/KELO.lock";
  auto write = [](const std::string& path, const char* text, std::ios::openmode mode) {
    std::ofstream(path, std::ios::binary | mode) << text;
  };
  host::ChangeWatcher w;
  ASSERT_TRUE(w.WatchFile(queue));  // not there yet: its folder is watched
  EXPECT_FALSE(w.Wait(1));
  write(beside, "x", std::ios::trunc);
  EXPECT_FALSE(w.Wait(30));
  const std::vector<std::function<void()>> changes = {
      [&] { write(queue, "made", std::ios::trunc); },
      [&] { write(queue, "appended", std::ios::app); },
      [&] {
        write(beside, "rest", std::ios::trunc);
        ASSERT_EQ(std::rename(beside.c_str(), queue.c_str()), 0);
      }};
  for (const auto& change : changes) {
    // From another thread while this one waits: the wait ends long before its time.
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      change();
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(w.Wait(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    writer.join();
    (void)w.Drain();  // the rest of the same change (a write after the file was made)
    EXPECT_FALSE(w.Wait(1));
  }
  std::filesystem::remove_all(dir);
}

// A watched folder (a console's inbox): an item written there, or moved in, ends the pause.
TEST(ChangeWatcher, AnItemArrivingInAWatchedFolderEndsThePause) {
  char dir[] = "/tmp/kelo-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string inbox = std::string(dir) + "/inbox", outside = std::string(dir) + "/item.tmp";
  std::filesystem::create_directory(inbox);
  host::ChangeWatcher w;
  ASSERT_TRUE(w.WatchFolder(inbox));
  EXPECT_FALSE(w.Wait(1));
  const std::vector<std::function<void()>> arrivals = {
      [&] { std::ofstream(inbox + "/1", std::ios::binary) << "text"; },
      [&] {
        std::ofstream(outside, std::ios::binary) << "text";
        std::filesystem::rename(outside, inbox + "/2");
      }};
  for (const auto& arrive : arrivals) {
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      arrive();
    });
    EXPECT_TRUE(w.Wait(60000));
    writer.join();
    (void)w.Drain();
  }
  std::filesystem::remove_all(dir);
}

// After a wake the watcher tells what changed, once, so that a program reads only that: the
// queue written, an item moved into the inbox, or everything once a watch was lost.
TEST(ChangeWatcher, TellsOnceWhichWatchedInputChanged) {
  char dir[] = "/tmp/kelo-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string inbox = std::string(dir) + "/inbox", queue = std::string(dir) + "/QORC.input.POF";
  std::filesystem::create_directory(inbox);
  host::ChangeWatcher w;
  ASSERT_TRUE(w.WatchFile(queue));
  ASSERT_TRUE(w.WatchFolder(inbox));
  std::ofstream(queue, std::ios::binary) << "entry";
  EXPECT_TRUE(w.Wait(60000));
  EXPECT_FALSE(w.TakeChange(inbox));
  EXPECT_TRUE(w.TakeChange(queue));
  EXPECT_FALSE(w.TakeChange(queue));

  std::ofstream(inbox + "/.tmp.1", std::ios::binary) << "text";  // on its way in: no change yet
  EXPECT_FALSE(w.Wait(1));
  EXPECT_FALSE(w.TakeChange(inbox));
  std::filesystem::rename(inbox + "/.tmp.1", inbox + "/1");
  EXPECT_TRUE(w.Wait(60000));
  EXPECT_TRUE(w.TakeChange(inbox));
  EXPECT_FALSE(w.TakeChange(queue));

  std::filesystem::rename(inbox, std::string(dir) + "/moved");
  EXPECT_TRUE(w.Wait(60000));
  EXPECT_TRUE(w.TakeChange(queue));
  std::filesystem::remove_all(dir);
}

// A program may pause long between idle polls only while the watcher sees every change: not
// after a watch failed, nor once a watched folder was moved away, nor on a file system where
// another machine's writes go unreported (/tmp is taken to be a disk or memory here).
TEST(ChangeWatcher, SeesEveryChangeOnlyWhileEveryWatchHolds) {
  char dir[] = "/tmp/kelo-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string inbox = std::string(dir) + "/inbox", queue = std::string(dir) + "/QORC.input.POF";
  std::filesystem::create_directory(inbox);
  {
    host::ChangeWatcher w;
    EXPECT_FALSE(w.SeesEveryChange());  // nothing watched
    ASSERT_TRUE(w.WatchFile(queue));
    ASSERT_TRUE(w.WatchFolder(inbox));
    EXPECT_TRUE(w.SeesEveryChange());
    std::filesystem::rename(inbox, std::string(dir) + "/moved");
    EXPECT_TRUE(w.Wait(60000));
    EXPECT_FALSE(w.SeesEveryChange());
  }
  host::ChangeWatcher missing;
  ASSERT_TRUE(missing.WatchFile(queue));
  EXPECT_FALSE(missing.WatchFolder(std::string(dir) + "/none"));
  EXPECT_FALSE(missing.SeesEveryChange());
  std::filesystem::remove_all(dir);
}
#endif
