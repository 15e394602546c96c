#pragma once
// What the file system under a path promises when several computers use it: a disk or memory
// of this machine sees every change made, and its locks hold for every program that uses it;
// a network or FUSE file system (NFS, SMB, sshfs) may be changed by another machine's hand,
// its client caches what it read for a while, and its flock may not reach the other machines.
#include <string>

namespace qor::host {

// A disk or memory file system of this machine (ext4, xfs, btrfs, tmpfs, ...). False for
// anything else, and when the path cannot be looked at.
bool IsLocalFileSystem(const std::string& hostPath);
// A network or FUSE file system, as far as the system says: false for a disk or memory of this
// machine and when the path cannot be looked at (a folder that does not exist).
bool IsRemoteFileSystem(const std::string& hostPath);
// A short name of the file system for messages: "NFS", "SMB", "FUSE", "local" or "unknown".
std::string FileSystemKind(const std::string& hostPath);
// The type and options of the mount that holds the path, as the system lists it ("nfs" and
// "rw,vers=3,..."); empty when unknown.
struct MountInfo {
  std::string type;
  std::string options;
};
MountInfo MountOf(const std::string& hostPath);
// Asks the file system for the open file's attributes afresh instead of the ones its client
// cached, so that its length and what reads return include what other machines wrote. Opening
// a file on a network file system fetches them for the client, but the kernel keeps what it
// had for a while longer.
void RefreshAttributes(int fd);
// Makes a network client list the folder afresh at its next listing. Clients keep a folder's
// listing for a while (sshfs 20 s, NFS up to a minute), so a name another machine just made
// there goes unseen; but a client forgets the listing of a folder it changes itself, and a
// hidden name made and removed at once (tag keeps the names of several programs apart) is
// such a change. Nothing is done on a file system of this machine, and a folder looked at less
// than a fifth of a second ago is left as it is: pollers call it before each listing.
void RefreshListing(const std::string& hostDir, const std::string& tag);

}  // namespace qor::host
