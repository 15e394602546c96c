#include "host/ServiceLoop.h"

#include <gtest/gtest.h>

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
