#include "transfer/SpoolJob.h"

#include "host/Prefix.h"

namespace qor::transfer {

std::string SpoolJob::Serialize() const {
  std::string s = "Action " + action + "\r\nFrom " + from + "\r\n";
  if (!fromPath.empty()) s += "FromPath " + fromPath + "\r\n";
  s += "ToPath " + toPath + "\r\n";
  if (!result.empty()) {
    std::string line = result;
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    s += "Result " + line + "\r\n";
  }
  return s;
}

std::optional<SpoolJob> SpoolJob::Parse(const std::string& text) {
  SpoolJob j;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 2;
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, blank);
    std::string raw(line.substr(blank + 1));
    // A result is one line of the log: a stray CR or LF in it counts as a blank, as when written.
    if (line.substr(0, blank) == "Result")
      for (char& c : raw)
        if (c == '\r' || c == '\n') c = ' ';
    const std::string value(host::Trim(raw));
    if (key == "Action") j.action = value;
    else if (key == "From") j.from = value;
    else if (key == "FromPath") j.fromPath = value;
    else if (key == "ToPath") j.toPath = value;
    else if (key == "Result") j.result = value;
  }
  const bool known = j.action == "Deliver" || j.action == "Delete" ||
                     (j.action == "Fetch" && !j.fromPath.empty()) || (j.action == "Report" && !j.result.empty());
  if (!known || j.from.empty() || j.toPath.empty()) return std::nullopt;
  return j;
}

}  // namespace qor::transfer
