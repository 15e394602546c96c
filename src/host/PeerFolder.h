#pragma once
// A folder that other computers write into (a console's inbox in the cluster share), held open
// while its items are read. It is opened without following a link at any folder below a root
// of this computer's own, and its items are listed, opened and removed relative to it: a link a
// peer puts on the way redirects nothing, and a round of reading maps and walks the folder's
// path once rather than once for each item. Made in PeerFile.cpp, whose walk below a root it
// shares with PeerFile::Open.
#include "host/PeerFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace qor::host {

class PeerFolder {
 public:
  // Opens the folder winPath, which must be root or lie below it (both Windows paths): Missing
  // when it, or a folder on the way, is not there; Link when one of them below root is a link;
  // NotRegular when winPath lies outside root; Unreadable when it cannot be opened as a folder.
  static PeerFolder Open(std::string_view winPath, std::string_view root);
  // No folder, for a holder that opens one later.
  static PeerFolder Missing() { return PeerFolder(PeerFile::Status::Missing, -1); }

  PeerFolder(PeerFolder&&) noexcept = default;
  PeerFolder& operator=(PeerFolder&&) noexcept = default;

  bool ok() const { return status_ == PeerFile::Status::Ok; }
  PeerFile::Status status() const { return status_; }

  // The names of its entries that are not folders, hidden ones (items on their way in) left
  // out, in name order. An entry's type comes with the listing; only a link, or an entry of a
  // file system that does not tell, is looked at, where it leads, as a plain listing would.
  std::vector<std::string> Items() const;
  // Opens the entry name for reading, as PeerFile::Open opens a path: never through a link,
  // never waiting on a FIFO; only a regular file opens.
  PeerFile OpenItem(const std::string& name) const;
  // Removes the entry name (never what a link there points to); true when it is gone.
  bool Remove(const std::string& name) const;
  // Puts a new entry name holding bytes into the folder, whole or not at all, never over an
  // entry that is there: written under a hidden name in staging, then moved in. Staging is
  // another folder on the same file system (the writer's own inbox, whose reader passes over
  // hidden names), so that this folder's reader is woken once, by the entry moving in, rather
  // than first by a file it must pass over; null (or a staging folder that cannot take it)
  // writes it beside its place instead.
  bool Put(const std::string& name, std::string_view bytes, const PeerFolder* staging = nullptr) const;

 private:
  PeerFolder(PeerFile::Status s, int fd) : status_(s), fd_(fd) {}
  int fd() const { return fd_.get(); }
  PeerFile::Status status_;
  UniqueFd fd_;
};

}  // namespace qor::host
