#pragma once
// Files that another computer can place or replace: items in the cluster share, the message
// files of the messaging directory, a program's input queue. Whatever stands at such a path
// may be a FIFO (an open would wait forever), a link to a device or to a file elsewhere (a read
// would never end, or would read what the peer must not see), a folder, or a file far larger
// than any real text. Every reader of such a file opens it here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/UniqueFd.h"

namespace qor::host {

class PeerFile {
 public:
  enum class Status {
    Ok,
    Missing,     // nothing there (taken by someone else meanwhile)
    Link,        // the file, or a folder on the way to it inside the given root, is a link
    NotRegular,  // a FIFO, a device, a socket or a folder
    TooLarge,
    Unreadable,
  };

  // Opens winPath for reading without following a link at its last component, nor at any
  // component below root (a Windows path, empty for none), and without waiting on a FIFO; only
  // a regular file opens.
  static PeerFile Open(std::string_view winPath, std::string_view root = {});
  // Opens a file of this computer that the user or this computer's own program named (the
  // source of a copy) the same way, except that links are followed: a user's files may be
  // links. Still no FIFO is waited on, and only a regular file opens.
  static PeerFile OpenFollowingLinks(std::string_view winPath);

  PeerFile(PeerFile&&) noexcept = default;
  PeerFile& operator=(PeerFile&&) noexcept = default;

  bool ok() const { return status_ == Status::Ok; }
  Status status() const { return status_; }
  int fd() const { return fd_.get(); }
  // Why it cannot be used, for a log line ("is a link", ...).
  std::string Problem() const;

  // The whole content; TooLarge (and nullopt) when the file holds more than maxBytes, which
  // is checked before anything is read and again while reading.
  std::optional<std::string> ReadAll(std::int64_t maxBytes);

 private:
  friend class PeerFolder;
  PeerFile(Status s, int fd) : status_(s), fd_(fd) {}
  // Opens the entry name of the folder dirFd as Open does its last component.
  static PeerFile OpenIn(int dirFd, const std::string& name, bool followLink = false);
  Status status_;
  UniqueFd fd_;
  std::int64_t size_ = -1;  // as opened; -1 when not known
};

// The largest text a service takes from one item: far above any real message (a listing of
// a folder of many thousand files in one answer), far below what would strain memory.
inline constexpr std::int64_t kMaxPeerItemBytes = 8 * 1024 * 1024;

// Moves an item that cannot be used out of readers' way: renamed beside itself under a hidden
// name (the item itself, never what a link points to), so the items behind it still get their
// turn. False when it could not be moved.
[[nodiscard]] bool SetAside(std::string_view winPath);

// What stands at winPath, looked at without following a link there.
enum class EntryKind { Missing, File, Folder, Link, Other };
EntryKind KindOf(std::string_view winPath);

// True when winPath lies below root, as the host paths they map to.
bool IsBelow(std::string_view root, std::string_view winPath);

// True when no component of winPath below root, the last one included, is a link; components
// that do not exist end the check. False when winPath does not lie below root.
bool NoLinkBelow(std::string_view root, std::string_view winPath);

// True when winPath names one of this computer's drives and lies inside that drive's folder
// with no link on the way below it, the last component included (NoLinkBelow from the drive's
// root): what another computer names is reached only where the drives lead.
bool ResolvesInsideADrive(std::string_view winPath);

// At most the first maxChars of a text, Printable, for a log: what a peer wrote may be of any
// size and hold any characters.
std::string LogPrefix(std::string_view text, std::size_t maxChars = 200);

}  // namespace qor::host
