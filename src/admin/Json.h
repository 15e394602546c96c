#pragma once
// JSON output of the admin tool's --json commands.
#include <string>
#include <string_view>

namespace qor::admin {

// s as a JSON string, quotes included: quote, backslash and control characters escaped, valid
// UTF-8 kept as it is, and each byte that is no part of valid UTF-8 (a name in a Windows code
// page, say) written as the character of that number, so the output is always valid JSON.
std::string JsonString(std::string_view s);

}  // namespace qor::admin
