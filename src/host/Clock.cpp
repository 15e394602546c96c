/*
 * Reads the wall clock and breaks it into local date and time fields, writes them in the family's
 * text forms and as log lines, and keeps one pseudo-random generator behind a mutex, so Randomize
 * and Rnd may be called from any thread.
 */
#include "host/Clock.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>

namespace qor::host {

LocalDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalDateTime t = LocalTime(ts.tv_sec);
  // Nanoseconds become the fraction of the second: 250000000 gives 0.25.
  t.fraction = static_cast<double>(ts.tv_nsec) / 1e9;
  return t;
}

LocalDateTime LocalTime(std::int64_t secondsSinceEpoch) {
  const std::time_t s = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm{};
  localtime_r(&s, &tm);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

std::string DateText(const LocalDateTime& t) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d-%02d-%04d", t.month, t.day, t.year);
  return b;
}

std::string TimeText(const LocalDateTime& t) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return b;
}

double SecondsSinceMidnight() {
  LocalDateTime t = Now();
  // 01:02:03 with a fraction of 0.5 gives 3723.5.
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.fraction;
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t EpochMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string FractionText(double fraction) {
  const float f = static_cast<float>(fraction);
  // A fraction near enough to 1 to round to 1.0f is left out, as a whole second is.
  if (f <= 0.0f || f >= 1.0f) return {};
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, f);
  std::string s(b, r.ptr);
  // to_chars writes the shortest form, 0.25 as "0.25", and the leading zero is dropped, leaving
  // ".25".
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  return s;
}

std::string LogLine(std::string_view message) {
  // Date and time are read from one reading of the clock, so they never disagree.
  LocalDateTime t = Now();
  std::string line = DateText(t);
  line += ' ';
  line += TimeText(t);
  line += FractionText(t.fraction);
  line += "| ";
  line += message;
  return line;
}

namespace {
std::mutex g_rngMutex;
std::mt19937_64& Rng() {
  // Seeded from random_device on first use; Randomize replaces that seed to give a repeatable
  // sequence.
  static std::mt19937_64 rng{std::random_device{}()};
  return rng;
}
}  // namespace

void Randomize(std::uint64_t seed) {
  std::lock_guard lock(g_rngMutex);
  Rng().seed(seed);
}

float Rnd() {
  std::lock_guard lock(g_rngMutex);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  float v = d(Rng());
  // The float distribution can round up to 1.0; mapping that to 0 keeps the result in [0, 1).
  return v >= 1.0f ? 0.0f : v;
}

}  // namespace qor::host
