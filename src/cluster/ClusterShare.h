#pragma once
// The cluster share: one folder that every computer of a cluster mounts (drive Q: by default).
//   <root>\Nodes\<address>      one databank per computer; "INTERNAL FLAG" = "EXISTS!" while its
//                               console runs, "DELETED!" after it stopped; "Public Key" = the
//                               computer's public key (keys/ComputerKey.h), which others pin
//   <root>\Inbox\<ADDRESS>\     console texts waiting for that computer, one file per text
//   <root>\Spool\<ADDRESS>\     file-transfer jobs (*.job) and their data (*.dat) for it
//   <root>\Jobs\               one record per transfer job (<id>.rec), which both computers
//                               and whoever asked read, and cancel marks (<id>.cancel)
// The share is found through FileLoc "QORC Cluster Nodes": its root is the folder holding Nodes.
// Whatever a computer puts into the share is written under a hidden temporary name in the same
// folder and renamed into place, so no reader ever sees half an entry or half a file.
//
// State: none beyond the value itself (the nodes folder) and UniqueName's counter, which is
// locked; any thread may use a ClusterShare.
#include "host/FileOps.h"
#include "host/PeerFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::cluster {

class ClusterShare {
 public:
  // The share named by FileLoc "QORC Cluster Nodes"; !valid() when FileLoc names none.
  static ClusterShare Locate();
  explicit ClusterShare(std::string nodesDir);

  bool valid() const { return !nodesDir_.empty(); }
  // Whether the share is there: its nodes folder is. A network share that is not mounted (or
  // whose server is gone) leaves an empty folder, or an error, in its place; nothing is written
  // there then, and what was to go into it waits.
  bool Reachable() const { return valid() && host::IsDirectory(nodesDir_); }
  const std::string& NodesDir() const { return nodesDir_; }
  std::string Root() const;
  std::string NodePath(std::string_view address) const;
  std::string InboxDir(std::string_view address) const;
  std::string SpoolDir(std::string_view address) const;
  std::string JobsDir() const;

  // A computer belongs to the cluster when its node databank exists, online or not, as a
  // file: a node that is anything else (a folder, a link) is not to be trusted either way.
  bool IsMember(std::string_view address) const;
  // What stands at the computer's node, without following a link.
  host::EntryKind NodeKind(std::string_view address) const;
  bool IsOnline(std::string_view address) const { return NodeIsOnline(NodePath(address)); }
  // The one rule for whether a computer is online: the "INTERNAL FLAG" of its node databank
  // holds "EXISTS" in any letter case. Another computer replaces its node file whenever its
  // console starts or stops, so the file is read afresh each time rather than through the
  // store's stamp-validated caches (a replacement of the same length within one stamp would
  // keep the old answer), and only read: a query may tidy a file up, and this file is not ours.
  static bool NodeIsOnline(const std::string& nodePath);
  // Rewrites the node databank atomically with "EXISTS!" or "DELETED!" (keeping its TDS) and
  // this computer's public key when it has one; false when the share is not reachable.
  // readsBatches: the computer's console reads inbox items that carry several texts, and says
  // so in its node ("QORC Batches = YES"); a console that does not rewrites its node without
  // the entry when it starts, so its peers go back to one text per item.
  bool MarkNode(std::string_view address, bool online, bool readsBatches = false) const;
  // Whether the computer's node says its console reads items of several texts.
  bool ReadsBatches(std::string_view address) const;
  // The public key the computer's node publishes; empty when it publishes none that can be one
  // (a computer of an older version, or a node that cannot be read).
  std::string PublishedKey(std::string_view address) const;
  struct Node {
    std::string address;        // the node databank's name
    bool online = false;        // by NodeIsOnline
    std::int64_t sinceSec = 0;  // when its state last changed (the node file's last rewrite); 0: unknown
  };
  // The computers of the cluster in name order; nullopt when the nodes folder cannot be listed.
  std::optional<std::vector<Node>> Nodes() const;
  // Makes the computer's inbox and spool folders; false when the share is not reachable.
  bool EnsureComputerFolders(std::string_view address) const;

  // The address as a folder or file name: trimmed, and empty when it could name anything but
  // one entry of a folder (separators, drive colons, wildcards, control characters, "." and
  // ".."). Addresses arrive from other computers, so every path built from one goes through here.
  static std::string SafeName(std::string_view address);
  // A name that sorts after every name this process made before: <ns>-<pid>-<counter>.
  static std::string UniqueName();
  // Visible (not hidden) files of dir whose names end with suffix, in name order.
  static std::vector<std::string> Pending(const std::string& dir, std::string_view suffix);

 private:
  std::string nodesDir_;
};

}  // namespace qor::cluster
