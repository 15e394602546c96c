/*
 * Implements qor nodes, which lists the computers of the cluster share with their online state,
 * since when, and how each node's published key stands against the key pinned here, as aligned
 * text or a JSON array, and qor nodes pin COMPUTER, which pins the key a node publishes now.
 * RunNodes parses arguments and locates the share, then either hands over to Pin or reads the node
 * list once. KeyStateOf rates each node's key, and KeyText turns that rating into the text column.
 */
#include "admin/Commands.h"
#include "admin/Json.h"

#include "cluster/ClusterShare.h"
#include "host/Clock.h"
#include "host/Prefix.h"
#include "keys/ComputerKey.h"
#include "keys/PinnedKeys.h"
#include "keys/Signing.h"
#include "status/Status.h"

#include <algorithm>
#include <iostream>

namespace qor::admin {

namespace {

constexpr const char* kUsage = "usage: qor nodes [--json] | qor nodes pin COMPUTER";

// How a computer's published key stands against the one this computer pinned.
struct KeyState {
  std::string fingerprint;        // of the key its node publishes; empty: none
  std::string pinnedFingerprint;  // of the pinned key; empty: none
  const char* word = "none";      // own, pinned, new, changed, withdrawn or none
};

// Compares whole keys; the fingerprints are only kept for display. For another computer, nothing
// pinned gives none or new, and a pinned key gives withdrawn, pinned or changed. For this computer
// its own public key takes the pinned key's place, so an empty published key is none, never
// withdrawn.
KeyState KeyStateOf(const cluster::ClusterShare& share, const std::string& address, bool self) {
  KeyState k;
  const std::string shown = share.PublishedKey(address);
  const std::string pinned = self ? keys::ComputerKey::OwnPublicKey() : keys::PinnedKeys::Of(address);
  k.fingerprint = keys::Fingerprint(shown);
  k.pinnedFingerprint = keys::Fingerprint(pinned);
  if (self) k.word = shown.empty() ? "none" : shown == pinned ? "own" : "changed";
  else if (pinned.empty()) k.word = shown.empty() ? "none" : "new";
  else k.word = shown.empty() ? "withdrawn" : shown == pinned ? "pinned" : "changed";
  return k;
}

// own and pinned both reach the last line, giving "key FP (own)" and "key FP pinned".
std::string KeyText(const KeyState& k) {
  const std::string word = k.word;
  if (word == "none") return "no key";
  if (word == "withdrawn") return "key withdrawn (pinned " + k.pinnedFingerprint + ")";
  if (word == "new") return "key " + k.fingerprint + " not pinned yet";
  if (word == "changed") return "key " + k.fingerprint + " CHANGED (pinned " + k.pinnedFingerprint + ")";
  return "key " + k.fingerprint + (word == "own" ? " (own)" : " pinned");
}

// qor nodes pin COMPUTER: believe the key the computer's node publishes now.
int Pin(const cluster::ClusterShare& share, const std::string& address) {
  // Checks run in order (member, not this computer, key published), so nothing is written unless
  // all pass.
  if (!share.IsMember(address)) return Refuse("nodes pin", "[" + host::Printable(address) + "] is not a computer of the cluster");
  // Compared trimmed and case-insensitively, so " pc1" and "PC1" both count as this computer.
  if (host::EqualsNoCase(host::Trim(address), host::Trim(status::LocalId())))
    return Refuse("nodes pin", "this computer checks its own items with its own key");
  const std::string shown = share.PublishedKey(address);
  if (shown.empty()) return Refuse("nodes pin", "the node of " + address + " publishes no key");
  // Read before pinning so the message can name the key it replaced.
  const std::string before = keys::PinnedKeys::Of(address);
  if (!keys::PinnedKeys::Pin(address, shown)) return Refuse("nodes pin", "cannot write " + keys::PinnedKeys::Path());
  std::cout << "pinned the key of " << address << ": " << keys::Fingerprint(shown);
  // With nothing pinned before there is no suffix, because the shown key is never empty here.
  if (!before.empty() && before != shown) std::cout << " (was " << keys::Fingerprint(before) << ")";
  else if (before == shown) std::cout << " (unchanged)";
  std::cout << "\n";
  return 0;
}

}  // namespace

// qor nodes [--json] | qor nodes pin COMPUTER
int RunNodes(const Invocation& inv) {
  // pin needs exactly three arguments (command, "pin", COMPUTER); any other count is a usage
  // error.
  const bool pin = inv.args.size() > 1 && inv.args[1] == "pin";
  if (pin && inv.args.size() != 3) return UsageError(kUsage);
  bool json = false;
  // A result of 0 or more ends the command with that exit code, and -1 goes on; pin skips
  // ListingOptions, so pin takes no --json.
  if (const int exit = pin ? -1 : ListingOptions(inv, kUsage,
                                      "  The computers of the cluster, one per line: address, online or offline, since\n"
                                      "  when (the family's date and time), and the fingerprint of the key its node\n"
                                      "  publishes: pinned (this computer believes it), not pinned yet (pinned when its\n"
                                      "  first item comes), CHANGED (its items are set aside), or no key (an older\n"
                                      "  version: its items are set aside). A computer is online while its console runs.\n"
                                      "  --json prints one array of {\"computer\", \"online\", \"since\", \"since_epoch\",\n"
                                      "  \"fingerprint\", \"key\", \"pinned_fingerprint\", \"this\"}.\n"
                                      "  pin COMPUTER believes the key the computer's node publishes now, in place of\n"
                                      "  the one pinned before (after it made a new key pair with qor init).\n",
                                      json);
      exit >= 0)
    return exit;
  // Both forms need the share, so pin also exits with 1 when no nodes folder is named.
  const cluster::ClusterShare share = cluster::ClusterShare::Locate();
  if (!share.valid()) {
    std::cerr << "qor: nodes: FileLoc names no cluster nodes folder (\"QORC Cluster Nodes\"); "
                 "run 'qor init --cluster SHAREDIR'\n";
    return 1;
  }
  if (pin) return Pin(share, inv.args[2]);
  const auto nodes = share.Nodes();
  if (!nodes) {
    std::cerr << "qor: nodes: cannot read the cluster nodes folder " << share.NodesDir() << " ("
              << host::HostPath(share.NodesDir()) << "); is the share mounted?\n";
    return 1;
  }
  const std::string self = status::LocalId();
  if (json) {
    std::cout << "[";
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      const auto& n = (*nodes)[i];
      // Every object but the first is preceded by a comma; since and since_epoch are null when
      // sinceSec is not positive.
      std::cout << (i ? ",\n " : "\n ") << "{\"computer\": " << JsonString(n.address)
                << ", \"online\": " << (n.online ? "true" : "false")
                << ", \"since\": " << (n.sinceSec > 0 ? JsonString(DateTimeText(n.sinceSec)) : "null")
                << ", \"since_epoch\": " << (n.sinceSec > 0 ? std::to_string(n.sinceSec) : "null");
      const bool isSelf = host::EqualsNoCase(n.address, self);
      const KeyState k = KeyStateOf(share, n.address, isSelf);
      std::cout << ", \"fingerprint\": " << (k.fingerprint.empty() ? "null" : JsonString(k.fingerprint))
                << ", \"key\": " << JsonString(k.word)
                << ", \"pinned_fingerprint\": " << (k.pinnedFingerprint.empty() ? "null" : JsonString(k.pinnedFingerprint))
                << ", \"this\": " << (isSelf ? "true" : "false") << "}";
    }
    // An empty list prints "[]" on one line.
    std::cout << (nodes->empty() ? "]\n" : "\n]\n");
    return 0;
  }
  // With "pc1" and "server2" the width is 7, so "pc1" is followed by 7 - 3 + 2 = 6 spaces.
  std::size_t width = 0;
  for (const auto& n : *nodes) width = std::max(width, n.address.size());
  for (const auto& n : *nodes) {
    // "online " is padded to the width of "offline", which keeps the later columns aligned.
    std::string line = n.address + std::string(width - n.address.size() + 2, ' ') + (n.online ? "online " : "offline");
    if (n.sinceSec > 0) line += "  since " + DateTimeText(n.sinceSec);
    const bool isSelf = host::EqualsNoCase(n.address, self);
    line += "  " + KeyText(KeyStateOf(share, n.address, isSelf));
    if (isSelf) line += "  (this computer)";
    std::cout << line << "\n";
  }
  return 0;
}

}  // namespace qor::admin
