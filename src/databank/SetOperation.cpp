#include "databank/SetOperation.h"

#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "databank/EntryAppend.h"
#include "databank/FaultHook.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "databank/SwapRewrite.h"
#include "databank/SwapWait.h"
#include "host/File.h"
#include "host/Prefix.h"

namespace qor::db {

using host::Trim;

SetOperation::SetOperation(const std::string& name, const std::string& path, const std::string& key,
                           const std::string& value)
    : name_(name), path_(path), key_(key), value_(value) {}

host::Result SetOperation::Run() {
  if (Trim(value_).empty()) {
    method_ += "Removing. ";
    Standard();
    Close();
    return result_;
  }
  if (AnsweredByWriteCache()) return result_;
  KeyLine line = Scan();
  if (line.uncertain) {
    Standard();
  } else if (line.missing) {
    AppendToMissing();
  } else if (!line.found) {
    Append();
  } else {
    std::string_view k, v;
    SplitEntry(line.text, k, v);
    if (host::Upper(v) == host::Upper(Trim(value_))) {
      method_ = " Value already recorded. Aborting write.";
      recorded_ = true;
      stampAfter_ = FileProbe::Of(path_).stamp;
    } else {
      InPlace(line);
    }
  }
  Close();
  return result_;
}

bool SetOperation::AnsweredByWriteCache() {
  const auto& st = Store::Get().state;
  if (st.noCache || st.noWriteCache) return false;
  const FileProbe probe = FileProbe::Of(path_);
  auto* slot = Store::Get().caches.FindWritten(path_, probe.stamp, key_, value_);
  if (!slot) return false;
  if (LogOn())
    Log("Database " + std::string(Trim(path_)) + " Set [" + std::string(Trim(key_)) +
        "] ==>> DeCached from write cache [" + std::string(Trim(slot->value)) + "] value already recorded");
  return true;
}

SetOperation::KeyLine SetOperation::Scan() {
  KeyLine result;
  const std::string upperKey = host::Upper(Trim(key_));
  // A file opened while another program rewrites the databank may be the half-written new
  // one: a key missing from it would be appended twice. Read only while no rewrite runs.
  for (int round = 0;; ++round) {
    auto reader = DatabankReader::Open(path_);
    SwapWait wait(name_, path_, SwapWait::LockPathFor(name_, path_));
    if (wait.Occupied()) {
      reader.reset();
      if (round >= 20) {
        // Others keep rewriting: a quiet moment may not come soon. The rewrite under the
        // lock writes the entry right whatever the file holds.
        result.uncertain = true;
        return result;
      }
      wait.UntilFree();
      continue;
    }
    if (!reader) {
      // Missing when looked at, but a rewrite may have finished since: only the lock can
      // tell for certain.
      result.missing = true;
      return result;
    }
    if (!reader->Load()) {
      result.uncertain = true;
      return result;
    }
    DatabankReader::Line l;
    while (reader->Next(l)) {
      if (!KeyIs(l.text, upperKey)) continue;
      result.found = true;
      result.start = l.start;
      result.text = std::string(l.text);
      result.hadEnding = l.hadEnding;
      break;
    }
    // A read that ended early cannot tell that the key is missing.
    if (!result.found && reader->failed()) result.uncertain = true;
    return result;
  }
}

void SetOperation::Append() {
  method_ += "Appending. ";
  std::string line = key_ + "=" + value_ + "\r\n";
  AppendOutcome out = AppendLines(path_, line);
  if (!out.ok) {
    Fail("cannot append to " + path_);
    return;
  }
  // Opened just before another program renamed the databank away: the line may have missed
  // that program's copy. The rewrite (under the lock) makes sure it is there, once.
  if (!out.stillAtPath) {
    Standard();
    return;
  }
  recorded_ = true;
  stampAfter_ = out.after.stamp;
}

void SetOperation::InPlace(const KeyLine& line) {
  method_ += "Overwriting existant. ";
  const std::int64_t n = static_cast<std::int64_t>(line.text.size());
  const std::int64_t e = static_cast<std::int64_t>(line.text.find('=')) + 1;  // position of "=" in the line
  const std::int64_t room = n - e;
  if (static_cast<std::int64_t>(value_.size()) > room) {
    Standard();
    return;
  }
  method_ += "Inscribing. ";
  if (static_cast<std::int64_t>(value_.size()) < room) {
    value_.append(static_cast<std::size_t>(room - static_cast<std::int64_t>(value_.size())), ' ');
    method_ += "String enlarged (to " + std::to_string(room) + " bytes). ";
  }
  if (!Inscribe(line, line.start + e)) Standard();
}

bool SetOperation::Inscribe(const KeyLine& line, std::int64_t valueStart) {
  auto f = host::File::OpenHost(FileProbe::HostPathOf(path_), host::File::Mode::ReadWrite);
  if (!f) return false;
  // Another program may have rewritten the file since the scan: write only into the very
  // line that was scanned, never into whatever now lies at its offset.
  std::string expect = line.text;
  if (line.hadEnding) expect += '\r';
  std::string now(expect.size(), '\0');
  if (f->ReadAt(now.data(), static_cast<std::int64_t>(now.size()), line.start) !=
          static_cast<std::int64_t>(now.size()) ||
      now != expect)
    return false;
  const std::size_t off = static_cast<std::size_t>(valueStart - line.start);
  int changed = 0;
  bool ok = true;
  // Only the bytes that differ are written, in runs.
  for (std::size_t i = 0; i < value_.size();) {
    if (now[off + i] == value_[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < value_.size() && now[off + j] != value_[j]) ++j;
    ok = ok && f->WriteAt(std::string_view(value_).substr(i, j - i), valueStart + static_cast<std::int64_t>(i));
    changed += static_cast<int>(j - i);
    i = j;
  }
  inscribed_ = changed;
  FileProbe after = FileProbe::OfDescriptor(f->fd());
  // Renamed away by a rewrite while we wrote: the bytes may have missed its copy. Checked
  // while the file is still open, so that its inode number cannot have been given to a new
  // file meanwhile.
  const bool stillThere = StillAtPath(path_, after);
  f->Close();
  if (!ok) {  // nothing more to try: the write itself failed
    Fail("cannot write into " + path_);
    return true;
  }
  if (!stillThere) return false;
  recorded_ = true;
  stampAfter_ = after.stamp;
  return true;
}

void SetOperation::AppendToMissing() {
  method_ += "Appending. ";
  SwapRewrite rewrite(name_, path_);
  if (rewrite.state() == SwapLock::State::Held) {
    // It was there after all (a rewrite had it renamed away): now it is ours to rewrite.
    method_ += "Doesn't fit in or is empty (using standard method). ";
    RewriteWith(rewrite);
    return;
  }
  if (rewrite.state() == SwapLock::State::Failed) {
    RewriteWith(rewrite);
    return;
  }
  // Truly missing: the plain append, key and value as given.
  AppendOutcome out = AppendLines(path_, key_ + "=" + value_ + "\r\n");
  rewrite.Finish();
  if (!out.ok) Fail("cannot create " + path_);
  recorded_ = out.ok;
  stampAfter_ = out.after.stamp;
}

void SetOperation::Standard() {
  method_ += "Doesn't fit in or is empty (using standard method). ";
  SwapRewrite rewrite(name_, path_);
  RewriteWith(rewrite);
}

void SetOperation::RewriteWith(SwapRewrite& rewrite) {
  recorded_ = false;
  if (rewrite.state() == SwapLock::State::Failed) {
    // The databank is held elsewhere: appending the new line after the old one would leave
    // the old value in front, so give up and say so.
    method_ += "Rename to swap failed, nothing written. ";
    Fail("cannot move " + path_ + " to its swap file; nothing written");
    return;
  }
  if (rewrite.state() == SwapLock::State::Held) {
    const std::string upperKey = host::Upper(Trim(key_));
    const bool copied = rewrite.CopyBack([&](std::string_view l) {
      const std::string_view t = Trim(l);
      return t.empty() || t.front() == '=' || t.back() == '=' || KeyIs(l, upperKey);
    });
    newSerial_ = rewrite.newFileNumber();
    swapSerial_ = rewrite.swapFileNumber();
    if (!copied) {
      method_ += "Copy from swap failed, swap file kept. ";
      Fail("cannot copy " + path_ + " back from its swap file");
      return;
    }
    FaultPoint("rewrite-copied");
  }
  bool ok = true;
  if (!value_.empty()) {
    AppendOutcome out = AppendLines(path_, std::string(Trim(key_)) + "=" + std::string(Trim(value_)) + "\r\n");
    ok = out.ok;
    stampAfter_ = out.after.stamp;
  }
  FaultPoint("rewrite-written");
  rewrite.Finish();
  if (value_.empty()) stampAfter_ = FileProbe::Of(path_).stamp;
  if (!ok) Fail("cannot write the entry into " + path_);
  recorded_ = ok;
}

void SetOperation::Fail(const std::string& reason) {
  if (!result_.ok()) return;  // the first failure says why
  result_ = Failure(host::Result::Code::Unavailable, "Database " + name_ + " Set [" + key_ + "]", reason);
}

void SetOperation::Close() {
  const auto& st = Store::Get().state;
  if (recorded_ && !st.noCache && !st.noWriteCache)
    Store::Get().caches.write.Store({std::string(Trim(path_)), stampAfter_, key_, value_});
  if (LogOn()) {
    Log("Database " + name_ + " serial " + Serial(newSerial_) + " Set [" + key_ + "], [" + value_ + "]");
    Log(" Methods: " + method_);
    Log(" Swap serial " + Serial(swapSerial_) + " Set");
    Log(" Bytes inscribed " + (inscribed_ >= 0 ? std::to_string(inscribed_) : std::string()));
  }
}

host::Result Set(const std::string& name, const std::string& key, const std::string& value) {
  StoreGuard guard;
  const std::string what = "Database " + Printable(name) + " Set [" + Printable(key) + "]";
  if (Trim(name).empty()) return Failure(host::Result::Code::Refused, what, "no databank named");
  if (Trim(key).empty()) return Failure(host::Result::Code::Refused, what, "no key given");
  // A line end would start another entry, and a key's "=" would end the key early: either way
  // the file would hold entries nobody asked for.
  if (key.find_first_of("\r\n") != std::string::npos)
    return Failure(host::Result::Code::Refused, what, "a key cannot hold a line end");
  if (key.find('=') != std::string::npos)
    return Failure(host::Result::Code::Refused, what, "a key cannot hold \"=\"");
  if (value.find_first_of("\r\n") != std::string::npos)
    return Failure(host::Result::Code::Refused, what, "a value cannot hold a line end");
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || path.back() == '\\')
    return Failure(host::Result::Code::Refused, what, "'" + name + "' names a folder, not a databank");
  return SetOperation(name, path, key, value).Run();
}

std::string AllocateSwap(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  SwapWait wait(name, path, SwapWait::PathFor(name, path));
  wait.UntilFree();
  if (LogOn()) Log("Database [" + name + "] ==>> allocated swap [" + wait.swapPath() + "]");
  return wait.swapPath();
}

}  // namespace qor::db
