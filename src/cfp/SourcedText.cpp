/*
 * Puts a "SET SOURCE = sender" line in front of a text, and splits an entry back into its sender
 * and its text.
 */
#include "cfp/Cfp.h"

#include "host/Prefix.h"

namespace qor::cfp {
namespace {
constexpr std::string_view kCrLf = "\r\n";
}

std::string AddSource(std::string& source, const std::string& text, const std::string& localId) {
  if (host::Trim(text).empty()) return {};
  const std::string_view s = host::Trim(source);
  if (s.empty() || s == "0.0.0.0") source = localId;
  return "SET SOURCE = " + source + "\r\n" + text;
}

SourcedText SplitSource(const std::string& entryText, const std::string& localId) {
  // The prefix is compared in upper case, so "set source" also counts. An entry without it is all
  // text, from localId.
  if (host::Upper(std::string_view(entryText).substr(0, 10)) != "SET SOURCE") return {localId, entryText};
  const size_t lineEnd = entryText.find(kCrLf);
  const std::string_view firstLine = std::string_view(entryText).substr(0, lineEnd);
  SourcedText out;
  // A source line without "=" names no sender: the sender counts as unknown.
  const size_t eq = firstLine.find('=');
  out.Source = eq == std::string_view::npos ? "0.0.0.0" : std::string(host::Trim(firstLine.substr(eq + 1)));
  // With no CR LF after the source line, the text stays empty.
  if (lineEnd == std::string::npos) return out;
  std::string_view text = host::Trim(std::string_view(entryText).substr(lineEnd + 2));
  // After trimming, at most one CR LF is taken off the front and one off the end.
  if (text.substr(0, 2) == kCrLf) text.remove_prefix(2);
  if (text.size() >= 2 && text.substr(text.size() - 2) == kCrLf) text.remove_suffix(2);
  out.Text = std::string(text);
  return out;
}

}  // namespace qor::cfp
