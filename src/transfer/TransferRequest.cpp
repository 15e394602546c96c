/*
 * Reads the requests of a message file. Lines splits the text, ParseMessageFile cuts it into
 * entries at header lines and hands each body to Parse, and Parse fills a TransferRequest from the
 * keyword lines it knows while passing over all other lines. Describe turns a request back into
 * one log line.
 */
#include "transfer/TransferRequest.h"

#include "host/Prefix.h"

namespace qor::transfer {
namespace {

// Only a CR ends a line, and an LF right after it is skipped. A lone LF stays inside its line, and
// a CR at the very end adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\r', pos);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return out;
}

bool Keyword(std::string_view line, std::string_view word, std::string& value) {
  // A keyword matches at the line's start regardless of letter case and must be followed by a
  // blank or the line's end: "ToPath C:\x" gives "C:\x", "ToPath" alone gives "", and "ToPathX y"
  // is no match.
  if (line.size() < word.size() || !host::EqualsNoCase(line.substr(0, word.size()), word)) return false;
  std::string_view rest = line.substr(word.size());
  if (!rest.empty() && rest.front() != ' ') return false;
  value = std::string(host::Trim(rest));
  return true;
}

}  // namespace

std::vector<TransferRequest> TransferRequest::ParseMessageFile(const std::string& text) {
  // Lines before the first header belong to the first entry; entries without any text are
  // nothing to act on.
  std::vector<TransferRequest> out;
  std::string body;
  bool seenHeader = false;
  auto flush = [&] {
    if (body.find_first_not_of(" \r\n") != std::string::npos) out.push_back(Parse(body));
    body.clear();
  };
  for (std::string_view line : Lines(text)) {
    // Any line starting with "---" is a header. For the lines "a", "---", "b", "---", "c" the
    // first header flushes nothing, so the entries are "a\r\nb\r\n" and "c\r\n".
    if (line.substr(0, 3) == "---") {
      if (seenHeader) flush();
      seenHeader = true;
      continue;
    }
    body.append(line);
    body += "\r\n";
  }
  flush();
  return out;
}

TransferRequest TransferRequest::Parse(const std::string& entryBody) {
  TransferRequest r;
  std::string v;
  for (std::string_view raw : Lines(entryBody)) {
    std::string_view line = host::Trim(raw);
    if (Keyword(line, "ToName", v)) {
      r.hasToName = true;
      r.toName = v;
    } else if (Keyword(line, "FromFileLoc", v)) {
      // The quotes are removed only when both ends carry one, so a lone quote character stays as
      // it is.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      r.fromFileLoc = v;
    } else if (Keyword(line, "fteAction", v)) {
      r.actionWord = v;
      // A word not listed here leaves action at None while actionWord keeps it for the log. When a
      // keyword repeats, its last line wins.
      if (host::EqualsNoCase(v, "Copy")) r.action = Action::Copy;
      else if (host::EqualsNoCase(v, "Delete")) r.action = Action::Delete;
      else if (host::EqualsNoCase(v, "MakeFolder")) r.action = Action::MakeFolder;
      else if (host::EqualsNoCase(v, "Rename")) r.action = Action::Rename;
      else if (host::EqualsNoCase(v, "Move")) r.action = Action::Move;
    } else if (Keyword(line, "FromName", v)) {
      r.hasFromName = true;
      r.fromName = v;
    } else if (Keyword(line, "FromPath", v)) {
      r.fromPath = v;
    } else if (Keyword(line, "ToPath", v)) {
      r.toPath = v;
    } else if (Keyword(line, "JobId", v)) {
      r.jobId = v;
    } else if (Keyword(line, "IfExists", v)) {
      r.ifExists = v;
    }
  }
  return r;
}

std::string TransferRequest::Describe() const {
  std::string s = "fteAction " + (actionWord.empty() ? std::string("(none)") : actionWord);
  if (hasToName) s += ", ToName [" + toName + "]";
  if (hasFromName) s += ", FromName [" + fromName + "]";
  if (!fromPath.empty()) s += ", FromPath [" + fromPath + "]";
  if (!toPath.empty()) s += ", ToPath [" + toPath + "]";
  if (!fromFileLoc.empty()) s += ", from \"" + fromFileLoc + "\"";
  if (!jobId.empty()) s += ", job " + jobId;
  if (!ifExists.empty()) s += ", IfExists " + ifExists;
  return s;
}

}  // namespace qor::transfer
