/*
 * Writes a spool job as lines of "Key value" ended by CR LF and reads it back. Serialize leaves
 * out the optional fields that are unset, so Parse keeps their defaults. Parse rejects a job whose
 * numbers, id, IfExists, run or checksum do not fit, or whose action lacks a field it needs.
 */
#include "transfer/SpoolJob.h"

#include "host/Prefix.h"
#include "transfer/JobRecord.h"

#include <charconv>

namespace qor::transfer {
namespace {

// Only a whole, non-negative decimal that fits in 64 bits passes: "", "12a", "-3" and an
// out-of-range value all fail.
bool Number(const std::string& s, std::int64_t& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return !s.empty() && ec == std::errc() && p == end && out >= 0;
}

}  // namespace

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
  if (!jobId.empty()) s += "JobId " + jobId + "\r\n";
  if (!ifExists.empty()) s += "IfExists " + ifExists + "\r\n";
  if (size >= 0) s += "Size " + std::to_string(size) + "\r\n";
  // BlockSize travels only with Checksum; Parse then demands 4096 to 2^30 bytes.
  if (!checksum.empty()) s += "Checksum " + checksum + "\r\nBlockSize " + std::to_string(blockSize) + "\r\n";
  if (!run.empty()) s += "Run " + run + "\r\n";
  return s;
}

std::optional<SpoolJob> SpoolJob::Parse(const std::string& text) {
  SpoolJob j;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // With no CR LF left, end is text.size(), so pos passes the end and the loop stops after this
    // last line.
    pos = end + 2;
    const size_t blank = line.find(' ');
    // A line without a blank (an empty one, say) is skipped, as are unknown keys below; a repeated
    // key keeps its last value.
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
    else if (key == "JobId") j.jobId = value;
    else if (key == "IfExists") j.ifExists = value;
    else if (key == "Size" && !Number(value, j.size)) return std::nullopt;
    else if (key == "Checksum") j.checksum = value;
    else if (key == "BlockSize" && !Number(value, j.blockSize)) return std::nullopt;
    else if (key == "Run") j.run = value;
  }
  // What a newer service adds must make sense, or the job is none.
  if (!j.jobId.empty() && !IsJobId(j.jobId)) return std::nullopt;
  if (!j.ifExists.empty() && j.ifExists != "Replace" && j.ifExists != "KeepBoth" && j.ifExists != "Skip")
    return std::nullopt;
  auto hex16 = [](const std::string& v) {
    return v.size() == 16 && v.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  if (!j.run.empty() && !hex16(j.run)) return std::nullopt;
  // A checksum must be 16 lowercase hex digits and comes with a known size, since the receiver
  // checks data against it.
  if (!j.checksum.empty() && (j.checksum.size() != 16 ||
                              j.checksum.find_first_not_of("0123456789abcdef") != std::string::npos ||
                              j.size < 0 || j.blockSize < 4096 || j.blockSize > (std::int64_t{1} << 30)))
    return std::nullopt;
  // Fetch, Rename and Move need a source path, and Report needs a result.
  const bool known = j.action == "Deliver" || j.action == "Delete" || j.action == "MakeFolder" ||
                     ((j.action == "Fetch" || j.action == "Rename" || j.action == "Move") && !j.fromPath.empty()) ||
                     (j.action == "Report" && !j.result.empty());
  if (!known || j.from.empty() || j.toPath.empty()) return std::nullopt;
  return j;
}

}  // namespace qor::transfer
