#include "databank/SwapRewrite.h"

#include "databank/DatabankReader.h"
#include "databank/FaultHook.h"
#include "databank/FileProbe.h"
#include "host/FileOps.h"

namespace qor::db {

SwapRewrite::SwapRewrite(const std::string& name, const std::string& path) : path_(path), lock_(name, path) {
  if (lock_.state() == SwapLock::State::Held) FaultPoint("rewrite-renamed");
}

bool SwapRewrite::CopyBack(const std::function<bool(std::string_view)>& drop) {
  if (lock_.state() != SwapLock::State::Held) return false;
  auto out = host::File::OpenHost(FileProbe::HostPathOf(path_), host::File::Mode::Append);
  if (!out) {
    // No new databank can be made: put the old one back rather than lose it.
    if (!FileProbe::Of(path_).exists && host::Rename(lock_.swapPath(), path_)) {
      lock_.Release();
      return false;
    }
    lock_.Abandon();
    return false;
  }
  newNumber_ = out->number();
  auto in = DatabankReader::Open(lock_.swapPath());
  if (!in || !in->Load()) {
    lock_.Abandon();
    return false;
  }
  swapNumber_ = in->number();
  // Written in whole lines, a chunk at a time, so that a writer that dies leaves no half line
  // behind for the recovery to misread.
  std::string buf;
  buf.reserve(1 << 16);
  bool ok = true;
  bool halfway = false;
  DatabankReader::Line l;
  std::int64_t half = -1;
  if (auto p = FileProbe::OfDescriptor(in->fd()); p.exists) half = p.size / 2;
  while (in->Next(l)) {
    if (!halfway && l.start >= half && half > 0) {
      halfway = true;
      if (!buf.empty()) ok = ok && out->Write(buf);
      buf.clear();
      FaultPoint("rewrite-copying");
    }
    if (drop(l.text)) continue;
    buf.append(l.text);
    buf += "\r\n";
    if (buf.size() >= (1 << 16)) {
      ok = ok && out->Write(buf);
      buf.clear();
    }
  }
  if (!buf.empty()) ok = ok && out->Write(buf);
  if (in->failed()) ok = false;  // the rest of the swap file was not read: keep it
  if (!ok) lock_.Abandon();
  return ok;
}

void SwapRewrite::Finish() { lock_.Release(); }

}  // namespace qor::db
