/*
 * Keeps job records as CRLF "Key value" text files in the share's jobs folder, one per job id,
 * with a ".cancel" file beside a record marking a cancel request. Serialize writes each field on
 * one line, clipping text and replacing line breaks; Parse reverses it, rejecting oversized or
 * malformed values, unknown states, actions or IfExists values, and ids that are no plain names.
 * JobRecords ties these to the share. Write stores a record atomically after checking the folder
 * is reached through no link, and Read retries files that were cut short and checks the id.
 * Involving lists a computer's records, RequestCancel writes the marker, and Clean prunes old
 * records, markers and temporaries.
 */
#include "transfer/JobRecord.h"

#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace qor::transfer {
namespace {

constexpr std::string_view kCancelSuffix = ".cancel";
// More records than this are not kept from one folder: a flood placed by a peer stays a flood
// in the folder, not in memory; nor are more files than kMaxRead read for one listing.
constexpr std::size_t kMaxListed = 20000;
constexpr std::size_t kMaxRead = 1000000;

struct StateNameEntry {
  JobRecord::State state;
  const char* name;
};
// Lookups run linearly in both directions, and StateName falls back to "queued" for a value not
// listed.
constexpr StateNameEntry kStates[] = {
    {JobRecord::State::Queued, "queued"},       {JobRecord::State::Copying, "copying"},
    {JobRecord::State::Verifying, "verifying"}, {JobRecord::State::Arrived, "arrived"},
    {JobRecord::State::Failed, "failed"},       {JobRecord::State::Skipped, "skipped"},
    {JobRecord::State::Cancelled, "cancelled"},
};

// from_chars takes no leading '+' or whitespace, and the whole text must be consumed: "12x" and an
// overflowing number both fail.
bool ParseInt(std::string_view s, std::int64_t& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// The text is clipped to max bytes first, then each CR or LF becomes a space, so a value can never
// begin a line of its own.
std::string OneLine(std::string_view s, std::size_t max) {
  std::string out(s.substr(0, max));
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool SameComputer(std::string_view a, std::string_view b) {
  a = host::Trim(a);
  // An empty name never matches, so a record missing a field does not involve an empty address.
  return !a.empty() && host::EqualsNoCase(a, host::Trim(b));
}

std::string Join(const std::string& dir, std::string_view name) { return dir + "\\" + std::string(name); }

}  // namespace

bool IsJobAction(std::string_view action) {
  return action == "Copy" || action == "Delete" || action == "MakeFolder" || action == "Rename" || action == "Move";
}

bool JobRecord::Finished() const {
  return state == State::Arrived || state == State::Failed || state == State::Skipped || state == State::Cancelled;
}

const char* StateName(JobRecord::State s) {
  for (const auto& e : kStates)
    if (e.state == s) return e.name;
  return "queued";
}

std::optional<JobRecord::State> StateFromName(std::string_view name) {
  for (const auto& e : kStates)
    if (host::EqualsNoCase(name, e.name)) return e.state;
  return std::nullopt;
}

bool IsJobId(std::string_view id) {
  // SafeName must leave the id unchanged: any character it would alter makes the id invalid.
  // Length runs from 1 to 200.
  return !id.empty() && id.size() <= 200 && cluster::ClusterShare::SafeName(id) == id;
}

std::string JobRecord::Serialize() const {
  std::string s;
  auto line = [&](std::string_view key, std::string_view value) {
    s.append(key);
    s += ' ';
    s.append(value);
    s += "\r\n";
  };
  // Empty optional fields are left out; Id, Action, State, the byte counts and the three times are
  // always written.
  auto text = [&](std::string_view key, const std::string& value, std::size_t max) {
    if (!value.empty()) line(key, OneLine(value, max));
  };
  line("Id", OneLine(id, 256));
  text("Asker", asker, kMaxName);
  line("Action", OneLine(action, 16));
  text("FromComputer", fromComputer, kMaxName);
  text("FromPath", fromPath, kMaxPath);
  text("ToComputer", toComputer, kMaxName);
  text("ToPath", toPath, kMaxPath);
  text("IfExists", ifExists, 16);
  line("State", StateName(state));
  line("BytesDone", std::to_string(bytesDone));
  line("BytesTotal", std::to_string(bytesTotal));
  text("Reason", reason, kMaxReason);
  text("FinalPath", finalPath, kMaxPath);
  line("Started", std::to_string(startedMs));
  line("Updated", std::to_string(updatedMs));
  line("Ended", std::to_string(endedMs));
  text("Checksum", checksum, 16);
  if (sourceRemoved) line("SourceRemoved", "yes");
  // Resumes and ResumedAt are written only after at least one resume.
  if (resumes > 0) {
    line("Resumes", std::to_string(resumes));
    line("ResumedAt", std::to_string(resumedAt));
  }
  return s;
}

std::optional<JobRecord> JobRecord::Parse(const std::string& text) {
  // Oversized text is refused before any parsing.
  if (text.size() > kMaxBytes) return std::nullopt;
  JobRecord r;
  bool haveState = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    pos = end + 2;
    const std::size_t blank = line.find(' ');
    // A line without a space is skipped, as is any unknown key.
    if (blank == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, blank);
    const std::string_view value = host::Trim(line.substr(blank + 1));
    // A lone CR or LF inside a line would let one field speak for another.
    if (HasLineBreak(value)) return std::nullopt;
    auto path = [&](std::string& field) {
      if (value.size() > kMaxPath) return false;
      field = std::string(value);
      return true;
    };
    auto name = [&](std::string& field) {
      if (value.size() > kMaxName) return false;
      field = std::string(value);
      return true;
    };
    // Each number has a minimum: BytesTotal and ResumedAt accept -1, and the times and BytesDone
    // must be at least 0.
    auto number = [&](std::int64_t& field, std::int64_t min) { return ParseInt(value, field) && field >= min; };
    bool ok = true;
    // Id, Action and IfExists are not checked here; they are validated after the loop.
    if (key == "Id") r.id = std::string(value);
    else if (key == "Asker") ok = name(r.asker);
    else if (key == "Action") r.action = std::string(value);
    else if (key == "FromComputer") ok = name(r.fromComputer);
    else if (key == "FromPath") ok = path(r.fromPath);
    else if (key == "ToComputer") ok = name(r.toComputer);
    else if (key == "ToPath") ok = path(r.toPath);
    else if (key == "IfExists") r.ifExists = std::string(value);
    else if (key == "State") {
      const auto s = StateFromName(value);
      ok = s.has_value();
      if (s) r.state = *s;
      haveState = ok;
    } else if (key == "BytesDone") ok = number(r.bytesDone, 0);
    else if (key == "BytesTotal") ok = number(r.bytesTotal, -1);
    else if (key == "Reason") r.reason = std::string(value.substr(0, kMaxReason));
    else if (key == "FinalPath") ok = path(r.finalPath);
    else if (key == "Started") ok = number(r.startedMs, 0);
    else if (key == "Updated") ok = number(r.updatedMs, 0);
    else if (key == "Ended") ok = number(r.endedMs, 0);
    else if (key == "Checksum") {
      // Up to 16 lower-case hex digits, the form Hex produces.
      ok = value.size() <= 16 && value.find_first_not_of("0123456789abcdef") == std::string_view::npos;
      r.checksum = std::string(value);
    }
    else if (key == "Resumes") {
      std::int64_t n = 0;
      // Kept below one million so the cast to int cannot overflow.
      ok = number(n, 0) && n < 1000000;
      r.resumes = static_cast<int>(n);
    } else if (key == "ResumedAt") ok = number(r.resumedAt, -1);
    else if (key == "SourceRemoved") r.sourceRemoved = value == "yes";
    if (!ok) return std::nullopt;
  }
  const bool knownIfExists = r.ifExists.empty() || r.ifExists == "Replace" || r.ifExists == "KeepBoth" ||
                             r.ifExists == "Skip";
  // A record needs a plain id, a known action, a State line and a known IfExists; a repeated key
  // keeps its last value.
  if (!IsJobId(r.id) || !IsJobAction(r.action) || !haveState || !knownIfExists)
    return std::nullopt;
  return r;
}

JobRecords::JobRecords(cluster::ClusterShare share) : share_(std::move(share)) {}

std::string JobRecords::RecordPath(std::string_view id) const {
  if (!share_.valid() || !IsJobId(id)) return {};
  // Empty when the share is invalid or the id is no plain name, which callers treat as a refusal.
  return Join(share_.JobsDir(), std::string(id) + std::string(kRecordSuffix));
}

std::string JobRecords::CancelPath(std::string_view id) const {
  if (!share_.valid() || !IsJobId(id)) return {};
  return Join(share_.JobsDir(), std::string(id) + std::string(kCancelSuffix));
}

host::Result JobRecords::Write(const JobRecord& r) {
  using Code = host::Result::Code;
  const std::string path = RecordPath(r.id);
  if (path.empty()) return host::Result::Fail(Code::Refused, "job id [" + OneLine(r.id, 200) + "] is no plain name");
  const std::string dir = share_.JobsDir();
  // The folder is checked for links before anything is created or written in it.
  if (!host::NoLinkBelow(share_.Root(), dir))
    return host::Result::Fail(Code::Refused, "the jobs folder " + dir + " is a link, or lies behind one");
  if (!host::IsDirectory(dir) && !host::MakeDirectories(dir))
    return host::Result::Fail(Code::Unavailable, "cannot make the jobs folder " + dir);
  // errno is cleared so a failure that sets nothing reads as "unknown error".
  errno = 0;
  if (!host::WriteAtomic(path, r.Serialize(), true)) {
    const int e = errno;
    return host::Result::Fail(Code::Unavailable,
                              "cannot write " + path + ": " + (e ? std::strerror(e) : "unknown error"));
  }
  return host::Result::Ok();
}

std::optional<JobRecord> JobRecords::Read(std::string_view id) const {
  const std::string path = RecordPath(id);
  if (path.empty()) return std::nullopt;
  std::optional<std::string> text;
  // Every record ends with a line end: one without was cut short on its way from another
  // computer (a network client that had not yet seen the new file whole), and is read again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    host::PeerFile file = host::PeerFile::Open(path, share_.Root());
    text = file.ok() ? file.ReadAll(JobRecord::kMaxBytes) : std::nullopt;
    // Stops on a read failure, on empty text (which Parse then rejects), or on text ending in
    // CRLF. After three cut-short reads, the reset leaves nothing.
    if (!text || text->empty() || text->ends_with("\r\n")) break;
    text.reset();
  }
  if (!text) return std::nullopt;
  auto r = JobRecord::Parse(*text);
  // A record under another job's name is no record of this one.
  if (!r || r->id != id) return std::nullopt;
  return r;
}

bool Involves(const JobRecord& r, std::string_view address) {
  return SameComputer(r.asker, address) || SameComputer(r.fromComputer, address) || SameComputer(r.toComputer, address);
}

bool NewestFirst(const JobRecord& a, const JobRecord& b) {
  // Equal start times are ordered by id, descending, so every listing gives the same order.
  return a.startedMs != b.startedMs ? a.startedMs > b.startedMs : a.id > b.id;
}

std::vector<JobRecord> JobRecords::Involving(std::string_view address) const {
  std::vector<JobRecord> out;
  if (!share_.valid()) return out;
  const std::string dir = share_.JobsDir();
  if (!host::NoLinkBelow(share_.Root(), dir)) return out;
  // Any member can fill the folder with junk that sorts first: the jobs the computer asked for
  // (their ids begin with its prefix) are read before all others, and only records that
  // involve it take a place, so junk costs reading time but hides nothing.
  std::vector<std::string> names = cluster::ClusterShare::Pending(dir, kRecordSuffix);
  // The prefix plus hyphen is how NewJobId begins this computer's ids.
  const std::string own = JobIdPrefix(address) + "-";
  // stable_partition keeps Pending's order within each of the two groups.
  std::stable_partition(names.begin(), names.end(), [&](const std::string& n) {
    return n.size() > own.size() && host::EqualsNoCase(std::string_view(n).substr(0, own.size()), own);
  });
  std::size_t read = 0;
  for (const auto& name : names) {
    // Two limits apply: the records kept and the files read, whichever is reached first.
    if (out.size() >= kMaxListed || ++read > kMaxRead) break;
    // Dropping the suffix gives the id, and Read then checks that the record carries that same id.
    if (auto r = Read(std::string_view(name).substr(0, name.size() - kRecordSuffix.size())); r && Involves(*r, address))
      out.push_back(std::move(*r));
  }
  std::sort(out.begin(), out.end(), NewestFirst);
  return out;
}

host::Result JobRecords::RequestCancel(std::string_view id) {
  using Code = host::Result::Code;
  const std::string path = CancelPath(id);
  if (path.empty()) return host::Result::Fail(Code::Refused, "job id [" + OneLine(id, 200) + "] is no plain name");
  const auto r = Read(id);
  if (!r) return host::Result::Fail(Code::Unavailable, "no job [" + std::string(id) + "]");
  // A finished job cannot be cancelled; the message separates arrived from other ends.
  if (r->Finished()) return host::Result::Fail(Code::Refused, "job [" + std::string(id) + "] has already " +
                                                                  (r->state == JobRecord::State::Arrived ? "arrived" : "ended"));
  // An existing marker already counts, so Ok is returned without writing it again.
  if (CancelRequested(id)) return host::Result::Ok();
  errno = 0;
  // Only the marker's existence as a file matters to CancelRequested, not its content.
  if (!host::WriteAtomic(path, "Cancel\r\n", true)) {
    const int e = errno;
    return host::Result::Fail(Code::Unavailable,
                              "cannot write " + path + ": " + (e ? std::strerror(e) : "unknown error"));
  }
  return host::Result::Ok();
}

bool JobRecords::CancelRequested(std::string_view id) const {
  const std::string path = CancelPath(id);
  return !path.empty() && host::KindOf(path) == host::EntryKind::File;
}

void JobRecords::Clean(std::int64_t olderThanMs) {
  if (!share_.valid()) return;
  const std::string dir = share_.JobsDir();
  if (!host::NoLinkBelow(share_.Root(), dir)) return;
  auto list = host::List(dir);
  if (!list) return;
  // olderThanMs is a cutoff time compared with the records' millisecond times; listing times are
  // in seconds, hence the division.
  const std::int64_t olderThanSec = olderThanMs / 1000;
  // Pairs sort by end time, then by id, so the oldest come first.
  std::vector<std::pair<std::int64_t, std::string>> finished;  // (ended, id)
  auto drop = [&](const std::string& id) {
    (void)host::Remove(RecordPath(id));
    if (CancelRequested(id)) (void)host::Remove(CancelPath(id));
  };
  for (const auto& e : *list) {
    if (e.isDir) continue;
    const std::string_view name(e.name);
    // Temporaries of writers killed half-way.
    if (e.hidden) {
      if (e.mtimeSec < olderThanSec) (void)host::Remove(Join(dir, e.name));
      continue;
    }
    if (name.size() > kCancelSuffix.size() && name.substr(name.size() - kCancelSuffix.size()) == kCancelSuffix) {
      const std::string id(name.substr(0, name.size() - kCancelSuffix.size()));
      // A cancel marker goes only when it is old and its record is gone.
      if (e.mtimeSec < olderThanSec && host::KindOf(RecordPath(id)) == host::EntryKind::Missing)
        (void)host::Remove(Join(dir, e.name));
      continue;
    }
    if (name.size() <= kRecordSuffix.size() || name.substr(name.size() - kRecordSuffix.size()) != kRecordSuffix)
      continue;
    const std::string id(name.substr(0, name.size() - kRecordSuffix.size()));
    const auto r = Read(id);
    if (!r) {
      // An unreadable or invalid record is removed only once its file is older than the cutoff.
      if (e.mtimeSec < olderThanSec) (void)host::Remove(Join(dir, e.name));
      continue;
    }
    // Unfinished jobs are never cleaned, however old.
    if (!r->Finished()) continue;
    // A record without an end time falls back to its last update.
    const std::int64_t ended = r->endedMs ? r->endedMs : r->updatedMs;
    if (ended < olderThanMs) drop(id);
    else finished.emplace_back(ended, id);
  }
  if (finished.size() > kMaxFinished) {
    std::sort(finished.begin(), finished.end());
    // Drops the oldest so that kMaxFinished remain: with kMaxFinished + 3 entries, i runs over 0,
    // 1 and 2.
    for (std::size_t i = 0; i + kMaxFinished < finished.size(); ++i) drop(finished[i].second);
  }
}

std::string JobIdPrefix(std::string_view address) {
  std::string who = cluster::ClusterShare::SafeName(address);
  // The prefix is capped at 64 characters, and "job" is used when nothing remains.
  if (who.size() > 64) who.resize(64);
  if (who.empty()) who = "job";
  return who;
}

std::string NewJobId(std::string_view askerAddress) {
  // Involving relies on this "prefix-" start to list a computer's own jobs first.
  return JobIdPrefix(askerAddress) + "-" + cluster::ClusterShare::UniqueName();
}

}  // namespace qor::transfer
