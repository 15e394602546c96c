#pragma once
// Module state shared by the messaging layer's source files (not part of the public header).
#include <string>
#include <string_view>

namespace qor::msg::detail {

// The messaging directory; keeps its trailing backslash once the first message was sent.
std::string& OskaDirectory();
void ForgetOskaDirectory();
void ForgetLastSource();

// A text that ends up inside one line of an interface file must not hold a line end: a CR
// or LF there would start a directive or command of the sender's choosing.
bool IsOneLine(std::string_view text);

}  // namespace qor::msg::detail
