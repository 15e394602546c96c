#pragma once
// The one clock and the one pseudo-random generator of the program.
#include <cstdint>
#include <string>
#include <string_view>

namespace qor::host {

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0;  // of the current second, 0 <= fraction < 1
};

LocalDateTime Now();
// Local date and time of a moment given in seconds since the epoch (a file's mtime).
LocalDateTime LocalTime(std::int64_t secondsSinceEpoch);
// "MM-DD-YYYY" and "hh:mm:ss", the family's written date and time forms.
std::string DateText(const LocalDateTime& t);
std::string TimeText(const LocalDateTime& t);
// Seconds since local midnight, with the fraction of the current second.
double SecondsSinceMidnight();
// Monotonic seconds, for time-outs and waits.
double MonotonicSeconds();
// Wall-clock milliseconds since the epoch, for times that other computers read.
std::int64_t EpochMilliseconds();

// The family's log-line text without its line end:
// date + " " + time + fraction + "| " + message, the fraction written ".25" and left out on a
// whole second.
std::string LogLine(std::string_view message);
// Writes the fraction part of a log line for a fraction of a second (exposed for tests).
std::string FractionText(double fraction);

// Seedable generator: Rnd() gives a number in [0, 1).
void Randomize(std::uint64_t seed);
float Rnd();

}  // namespace qor::host
