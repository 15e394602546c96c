/*
 * Table tests for two number helpers: LeadingNumber reads the number a text starts with, skipping
 * leading spaces, and gives 0 when there is none; RoundHalfEven rounds halves to the even
 * neighbour and clamps huge values to the long long maximum.
 */
#include "host/Numbers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace qor;

TEST(Numbers, LeadingNumberReadsWhatATextBeginsWith) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"250", 250},  {"  250ms", 250}, {"-5", -5},  {"+7", 7},   {"249.6", 249.6}, {".5", 0.5},
      {"5.", 5},     {"", 0},          {"abc", 0},  {".", 0},    {"-", 0},         {"1e3", 1},
      {"\t5", 0},  // only blanks are skipped
  };
  // "1e3" reads as 1 because no exponent is taken, and "5." reads as 5.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(host::LeadingNumber(c.text), c.value) << "[" << c.text << "]";
}

TEST(Numbers, HalvesRoundToTheEvenNeighbour) {
  struct Case {
    double value;
    long long rounded;
  } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {-0.6, -1}, {1e300, std::numeric_limits<long long>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(host::RoundHalfEven(c.value), c.rounded) << c.value;
}
