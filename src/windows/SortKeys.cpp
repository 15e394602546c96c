/*
 * Turns a cell's text into a sort key: sizes as numbers, dates as one number built from their
 * fields, anything else upper-cased; a size or date cell that does not parse gets number -1, so it
 * sorts before every real value.
 */
#include "windows/SortKeys.h"

#include "host/Prefix.h"

#include <cctype>
#include <cstdio>

namespace qor::windows {

SortKey SortKeyOf(const std::string& cell, SortAs as) {
  SortKey k;
  switch (as) {
    case SortAs::Text:
      k.text = host::Upper(cell);
      return k;
    case SortAs::Size: {
      const auto t = host::Trim(cell);
      // Up to 18 digits always fit in long long, so stoll cannot overflow.
      if (t.empty() || t.size() > 18) {
        k.number = -1;
        return k;
      }
      for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) {
          k.number = -1;
          return k;
        }
      k.number = std::stoll(std::string(t));
      return k;
    }
    case SortAs::Date: {
      int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
      char tail = 0;
      // Text after the seconds fills tail and makes the count 7, so such a cell is rejected.
      if (std::sscanf(cell.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &mo, &d, &y, &h, &mi, &s, &tail) != 6) {
        k.number = -1;
        return k;
      }
      // "03-07-2024 14:05:09" becomes 20240307140509, so numeric order is date order.
      k.number = ((((y * 100LL + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
      return k;
    }
  }
  return k;
}

}  // namespace qor::windows
