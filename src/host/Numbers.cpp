#include "host/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qor::host {

double LeadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  double v = 0;
  // A lone "." or nothing at all is no number; from_chars leaves v at 0 then.
  const auto r = std::from_chars(s.data() + start, s.data() + i, v, std::chars_format::fixed);
  if (r.ec != std::errc()) v = 0;
  return negative ? -v : v;
}

long long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = 9223372036854775807.0;  // rounds up to 2^63
  if (value >= kMax) return std::numeric_limits<long long>::max();
  if (value <= -kMax) return std::numeric_limits<long long>::min();
  return static_cast<long long>(std::nearbyint(value));  // the default mode rounds halves to even
}

}  // namespace qor::host
