#pragma once
// Reading numbers out of the family's texts, and the one rounding rule.
#include <string_view>

namespace qor::host {

// The value of the decimal number a text begins with, as the family's programs read numbers:
// leading blanks skipped, an optional sign, digits, an optional "." and fraction digits.
// 0 when the text does not begin with a number.
double LeadingNumber(std::string_view text);

// To the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4): the
// family's programs convert numbers this way, so every number that one of them reads from a
// shared file and another must agree on goes through here (the number in a serial name, the
// "Pulse" interval). Numbers nobody else reads (the random part of a swap name, the whole
// second of a wait's log line) use it too; for them either rounding would do. Values beyond
// the range of long long give its nearest end; NaN gives 0.
long long RoundHalfEven(double value);

}  // namespace qor::host
