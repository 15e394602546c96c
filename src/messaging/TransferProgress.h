#pragma once
// Following a transfer as a person does: how fast it goes, how long it still takes, and the
// figures in words. The desktop program's status window and `qor transfer --wait` both show
// them, so they agree on every number.
#include <cstdint>
#include <optional>
#include <string>

namespace qor::messaging {

// The speed of a transfer from successive readings of its byte count. A reading taken at the
// same moment as the last one adds nothing; fewer bytes than before (a copy that started over)
// starts the measurement again. The speed is smoothed over a few seconds, weighted by the time
// between readings, so that readings taken at uneven intervals count by the time they cover.
class RateMeter {
 public:
  static constexpr double kSmoothingSeconds = 3.0;

  // bytes done at time ms (any clock in milliseconds, as long as it is the same one).
  void Add(std::int64_t bytes, std::int64_t ms);
  // Bytes per second; nullopt until two readings lie apart in time.
  std::optional<double> BytesPerSecond() const { return rate_; }
  void Reset() { *this = RateMeter(); }

 private:
  bool have_ = false;
  std::int64_t lastBytes_ = 0, lastMs_ = 0;
  std::optional<double> rate_;
};

// Whole percent done, 0 to 100; nullopt when the total is unknown (negative).
std::optional<int> PercentDone(std::int64_t done, std::int64_t total);
// Seconds still to go at this speed, rounded up; nullopt when the total or the speed is unknown
// or the speed is not above zero.
std::optional<std::int64_t> SecondsLeft(std::int64_t done, std::int64_t total, std::optional<double> bytesPerSecond);

// "512 B", "1.50 KB", "12.3 MB", "200 MB": units of 1024, three figures.
std::string BytesText(std::int64_t bytes);
// BytesText per second: "12.3 MB/s".
std::string SpeedText(double bytesPerSecond);
// "5 s", "2 min 05 s", "1 h 02 min".
std::string DurationText(std::int64_t seconds);

}  // namespace qor::messaging
