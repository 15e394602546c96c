#pragma once
// What a column sorts by when the user clicks its header: sizes as numbers, dates as dates,
// everything else as text without regard to letter case. Sorting is the view's order only
// (a sort proxy over the model); the rows a serving browser sends keep the listing's order.
#include <string>

namespace qor::windows {

struct SortKey {
  long long number = 0;  // sizes and dates; -1 for a text that is neither ("Unknown", "")
  std::string text;      // other columns: upper-cased
  bool operator<(const SortKey& o) const { return number != o.number ? number < o.number : text < o.text; }
  bool operator==(const SortKey&) const = default;
};

enum class SortAs { Text, Size, Date };

// "Size (bytes)" texts are plain decimal numbers; "Last Modified" texts are month-day-year
// hour:minute:second as ModifiedText writes them.
SortKey SortKeyOf(const std::string& cell, SortAs as);

}  // namespace qor::windows
