#include "messaging/TransferProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qor::messaging {

void RateMeter::Add(std::int64_t bytes, std::int64_t ms) {
  if (!have_ || bytes < lastBytes_) {
    have_ = true;
    lastBytes_ = bytes;
    lastMs_ = ms;
    rate_.reset();
    return;
  }
  if (ms <= lastMs_) return;
  const double seconds = static_cast<double>(ms - lastMs_) / 1000.0;
  const double now = static_cast<double>(bytes - lastBytes_) / seconds;
  // The weight of the new reading grows with the time it covers: a reading after a long gap
  // replaces the old figure nearly whole, one after a few milliseconds nudges it.
  const double weight = 1.0 - std::exp(-seconds / kSmoothingSeconds);
  rate_ = rate_ ? *rate_ + weight * (now - *rate_) : now;
  lastBytes_ = bytes;
  lastMs_ = ms;
}

std::optional<int> PercentDone(std::int64_t done, std::int64_t total) {
  if (total < 0) return std::nullopt;
  if (total == 0 || done >= total) return 100;
  if (done <= 0) return 0;
  // Rounded down: 100 % only once every byte is there.
  return static_cast<int>(static_cast<long double>(done) * 100 / static_cast<long double>(total));
}

std::optional<std::int64_t> SecondsLeft(std::int64_t done, std::int64_t total, std::optional<double> bytesPerSecond) {
  if (total < 0 || !bytesPerSecond || !(*bytesPerSecond > 0)) return std::nullopt;
  if (done >= total) return 0;
  const double left = std::ceil(static_cast<double>(total - done) / *bytesPerSecond);
  // A trickle would promise centuries; a year says enough.
  return static_cast<std::int64_t>(std::min(left, 365.0 * 24 * 3600));
}

std::string BytesText(std::int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double v = static_cast<double>(bytes) / 1024.0;
  int u = 0;
  while (v >= 1024.0 && u < 5) {
    v /= 1024.0;
    ++u;
  }
  // Three figures: 1.50, 12.3, 123; a value that rounds up to 1024 moves up a unit.
  char buf[32];
  if (v < 9.995) std::snprintf(buf, sizeof buf, "%.2f %s", v, kUnits[u]);
  else if (v < 99.95) std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[u]);
  else if (v < 1023.5 || u == 5) std::snprintf(buf, sizeof buf, "%.0f %s", v, kUnits[u]);
  else std::snprintf(buf, sizeof buf, "1.00 %s", kUnits[u + 1]);
  return buf;
}

std::string SpeedText(double bytesPerSecond) {
  if (!(bytesPerSecond > 0)) return "0 B/s";
  return BytesText(static_cast<std::int64_t>(std::llround(bytesPerSecond))) + "/s";
}

std::string DurationText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[48];
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) {
    std::snprintf(buf, sizeof buf, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%lld h %02lld min", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60));
  return buf;
}

}  // namespace qor::messaging
