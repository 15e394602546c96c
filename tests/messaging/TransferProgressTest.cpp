#include "messaging/TransferProgress.h"

#include <gtest/gtest.h>

using namespace qor::messaging;

TEST(TransferProgress, SpeedNeedsTwoReadingsApartAndStartsOverWhenBytesGoBack) {
  RateMeter m;
  EXPECT_FALSE(m.BytesPerSecond());
  m.Add(0, 1000);
  m.Add(500, 1000);  // same moment: nothing learnt
  EXPECT_FALSE(m.BytesPerSecond());
  m.Add(1'000'000, 2000);
  ASSERT_TRUE(m.BytesPerSecond());
  EXPECT_DOUBLE_EQ(*m.BytesPerSecond(), 1'000'000.0);
  m.Add(100, 3000);  // started over
  EXPECT_FALSE(m.BytesPerSecond());
}

TEST(TransferProgress, SpeedFollowsAChangeWithinAFewSecondsAndWeighsReadingsByTime) {
  RateMeter m;
  m.Add(0, 0);
  m.Add(10'000'000, 1000);  // 10 MB/s for a second
  std::int64_t bytes = 10'000'000, ms = 1000;
  // Then 1 MB/s, read every 100 ms for five smoothing times: the figure comes down to it,
  // never below it, and has left less than 1 % of the jump behind.
  for (int i = 0; i < 10 * 5 * RateMeter::kSmoothingSeconds; ++i) {
    bytes += 100'000;
    ms += 100;
    m.Add(bytes, ms);
    EXPECT_GE(*m.BytesPerSecond(), 1'000'000.0 - 1);
  }
  EXPECT_NEAR(*m.BytesPerSecond(), 1'000'000.0, 0.01 * 9'000'000.0);

  // The same seconds read at uneven intervals give about the same figure.
  RateMeter even, uneven;
  even.Add(0, 0);
  uneven.Add(0, 0);
  for (int s = 1; s <= 4; ++s) even.Add(s * 2'000'000LL, s * 1000LL);
  uneven.Add(2'000'000, 1000);
  for (int t = 1010; t <= 4000; t += 10) uneven.Add(2'000'000 + (t - 1000) * 2'000LL, t);
  EXPECT_NEAR(*even.BytesPerSecond(), *uneven.BytesPerSecond(), 1.0);
}

TEST(TransferProgress, PercentAndTimeLeft) {
  EXPECT_EQ(PercentDone(0, 200), 0);
  EXPECT_EQ(PercentDone(199, 200), 99);  // 100 % only when every byte is there
  EXPECT_EQ(PercentDone(200, 200), 100);
  EXPECT_EQ(PercentDone(0, 0), 100);     // an empty file
  EXPECT_EQ(PercentDone(5, -1), std::nullopt);
  EXPECT_EQ(PercentDone(3'000'000'000'000LL, 6'000'000'000'000LL), 50);  // no overflow

  EXPECT_EQ(SecondsLeft(0, 1000, 300.0), 4);  // rounded up
  EXPECT_EQ(SecondsLeft(1000, 1000, 300.0), 0);
  EXPECT_EQ(SecondsLeft(0, 1000, std::nullopt), std::nullopt);
  EXPECT_EQ(SecondsLeft(0, 1000, 0.0), std::nullopt);
  EXPECT_EQ(SecondsLeft(0, -1, 300.0), std::nullopt);
  EXPECT_EQ(SecondsLeft(0, 1LL << 60, 1e-3), 365LL * 24 * 3600);
}

TEST(TransferProgress, FiguresInWords) {
  const std::pair<std::int64_t, const char*> bytes[] = {
      {0, "0 B"},             {1023, "1023 B"},         {1024, "1.00 KB"},          {1536, "1.50 KB"},
      {10 * 1024, "10.0 KB"}, {1023 * 1024, "1023 KB"}, {1024 * 1024 - 1, "1.00 MB"},
      {200LL << 20, "200 MB"}, {(5LL << 30) / 2, "2.50 GB"}, {-5, "0 B"}};
  for (const auto& [n, text] : bytes) EXPECT_EQ(BytesText(n), text) << n;
  EXPECT_EQ(SpeedText(12.3 * 1024 * 1024), "12.3 MB/s");
  EXPECT_EQ(SpeedText(0), "0 B/s");
  const std::pair<std::int64_t, const char*> durations[] = {
      {0, "0 s"}, {59, "59 s"}, {60, "1 min 00 s"}, {125, "2 min 05 s"}, {3600, "1 h 00 min"}, {3725, "1 h 02 min"}};
  for (const auto& [s, text] : durations) EXPECT_EQ(DurationText(s), text) << s;
}
