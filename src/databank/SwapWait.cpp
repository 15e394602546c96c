#include "databank/SwapWait.h"

#include "databank/DatabankReader.h"
#include "databank/EntryAppend.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Numbers.h"
#include "host/Prefix.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qor::db {
namespace {

std::string FolderWord(const std::string& name) {
  const auto last = name.rfind('\\');
  if (last == std::string::npos) return "Root";
  const std::string dir = name.substr(0, last);
  const auto prev = dir.rfind('\\');
  std::string word = prev == std::string::npos ? dir : dir.substr(prev + 1);
  // The root folder of a drive ("C:") and an empty folder part are the root.
  if (word.empty() || word.find(':') != std::string::npos) return "Root";
  return word;
}

double TimeoutSeconds() {
  // Tests shorten the wait; the family's programs always wait 7 seconds.
  if (const char* ms = std::getenv("QOR_SWAP_TIMEOUT_MS")) {
    char* end = nullptr;
    long v = std::strtol(ms, &end, 10);
    if (end != ms && v >= 0) return static_cast<double>(v) / 1000.0;
  }
  return 7.0;
}

std::string SwapPath(const std::string& name, const std::string& path, bool nameWhenMissing) {
  std::string file;
  FileProbe p = FileProbe::Of(path);
  if (p.exists) {
    // The file name as stored on disk, in its own letter case.
    auto slash = p.hostPath.rfind('/');
    file = p.hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
  } else if (nameWhenMissing) {
    file = std::string(host::FileNamePart(path));
  }
  return Store::Get().state.tempDir + "\\DSP." + FolderWord(name) + "." + file + ".TMP";
}

}  // namespace

SwapWait::SwapWait(std::string name, std::string path, std::string swapPath)
    : name_(std::move(name)), path_(std::move(path)), swap_(std::move(swapPath)), timeout_(TimeoutSeconds()) {
  // The temporary folder is mapped once; the swap file itself is looked up under its exact
  // name, one stat per check.
  const std::string& temp = Store::Get().state.tempDir;
  const std::string dirHost = FileProbe::HostPathOf(temp);
  if (!dirHost.empty() && swap_.size() > temp.size() + 1) swapHost_ = dirHost + "/" + swap_.substr(temp.size() + 1);
}

std::string SwapWait::PathFor(const std::string& name, const std::string& path) {
  return SwapPath(name, path, false);
}

std::string SwapWait::LockPathFor(const std::string& name, const std::string& path) {
  return SwapPath(name, path, true);
}

bool SwapWait::Occupied() const {
  std::string which;
  return Occupied(which);
}

bool SwapWait::Occupied(std::string& which) const {
  struct stat st{};
  // A swap path whose existence cannot be told (folder missing, drive not ready) counts as
  // free: the wait must end, and the rename that takes the lock decides.
  const bool there = !swapHost_.empty() && ::stat(swapHost_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  which = there ? std::to_string(st.st_ino) + "/" + std::to_string(st.st_ctim.tv_sec) + "." +
                      std::to_string(st.st_ctim.tv_nsec)
                : std::string();
  return there;
}

void SwapWait::UntilFree() {
  int pass = 0;
  std::string which;
  while (Occupied(which)) {
    const double now = host::MonotonicSeconds();
    const bool first = !started_;
    if (first) {
      started_ = true;
      start_ = now;
    } else if (which != holder_) {
      // Another rewrite took the lock since: the previous holder was alive and done. Only a
      // swap file that stays the same file for the whole time-out is left over by a crash.
      start_ = now;
    }
    holder_ = which;
    if (first || now - lastLogged_ > 1.0) {
      if (LogOn()) Log("!!! Swap conflict [" + swap_ + "] Waiting...");
      lastLogged_ = static_cast<double>(host::RoundHalfEven(now));
    }
    if (now - start_ > timeout_) {
      Recover();
      WriteDatabankLog("!!! Swap conflict [" + swap_ + "] TIMEOUT. File removed.");
    }
    // Rewrites take well under a millisecond; poll briefly instead of spinning the processor.
    ++pass;
    std::this_thread::sleep_for(std::chrono::microseconds(pass < 20 ? 100 : 1000));
  }
}

void SwapWait::Recover() {
  // Only one waiter may recover: the one whose rename takes the stale swap file away.
  const std::string claimed = swap_ + "." + std::to_string(::getpid()) + ".RCV";
  if (!host::Rename(swap_, claimed)) return;
  // An empty swap file held the lock for a databank that did not exist yet: nothing to save.
  if (auto info = host::Stat(claimed); info && info->size == 0) {
    (void)host::Remove(claimed);
    return;
  }
  // The writer died before it made a new databank: its swap file is the databank.
  if (!host::Exists(path_) && host::Rename(claimed, path_)) return;
  // Otherwise the new databank may be partial: add back every entry it lacks.
  std::set<std::string> present;
  if (auto db = DatabankReader::Open(path_)) {
    db->Load();
    DatabankReader::Line l;
    std::string_view k, v;
    while (db->Next(l))
      if (SplitEntry(l.text, k, v)) present.insert(host::Upper(k));
  }
  auto old = DatabankReader::Open(claimed);
  if (!old || !old->Load()) return;  // keep the file rather than lose its entries
  std::string missing;
  DatabankReader::Line l;
  std::string_view k, v;
  while (old->Next(l)) {
    if (!SplitEntry(l.text, k, v) || k.empty() || v.empty()) continue;
    if (!present.insert(host::Upper(k)).second) continue;
    missing.append(l.text);
    missing += "\r\n";
  }
  if (old->failed()) return;  // not read to its end: keep the file rather than lose entries
  old->Close();
  if (!missing.empty() && !AppendLines(path_, missing).ok) return;
  (void)host::Remove(claimed);
}

}  // namespace qor::db
