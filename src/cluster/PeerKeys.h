#pragma once
// Whether an item in the share comes from the computer it names: the key to check it with is
// the one that computer's node publishes, pinned on first sight in this computer's own program
// directory (keys/PinnedKeys.h); a node that later shows another key is not believed until
// someone pins it again on purpose (`qor nodes pin COMPUTER`).
//
// State: this computer's address and key, read when made; any thread may use a PeerKeys.
#include "cluster/ClusterShare.h"
#include "keys/ComputerKey.h"
#include "keys/SignedItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace qor::cluster {

// The kinds of signed items, named in what is signed so that one cannot pass for another.
inline constexpr std::string_view kConsoleItem = "console item";
inline constexpr std::string_view kSpoolJob = "spool job";
inline constexpr std::string_view kJobRecord = "job record";

class PeerKeys {
 public:
  // localId: this computer, whose items are checked with its own key.
  PeerKeys(ClusterShare share, std::string localId);

  struct Look {
    enum class Is {
      Pinned,      // the node's key is the pinned one (or this computer's own)
      FirstSight,  // nothing was pinned: the node's key is pinned now
      NoKey,       // the node publishes no key (an older version) and none is pinned
      Withdrawn,   // a key is pinned but the node publishes none
      Changed,     // the node publishes another key than the pinned one
    };
    Is is = Is::NoKey;
    std::string key;     // the key to check with: the pinned one, empty when there is none
    std::string shown;   // the key the node publishes
  };
  // The computer's key, pinning the node's on first sight.
  Look KeyOf(std::string_view address) const;

  // Why an item that says it is from `from` for `to` is not to be believed, empty when it is:
  // signed by `from` for `to` with from's pinned key over rest. pinned: set when this check
  // pinned from's key on first sight. Peer words in the reason are escaped for a log.
  std::string Problem(std::string_view kind, const std::optional<keys::Signature>& signature, std::string_view rest,
                      std::string_view from, std::string_view to, bool* pinned = nullptr) const;

  // The signature line of an item of this computer for `to`; empty when this computer has no key.
  std::string SignatureLine(std::string_view kind, std::string_view to, std::string_view rest) const;
  bool CanSign() const { return key_.has_value(); }

 private:
  ClusterShare share_;
  std::string localId_;
  std::optional<keys::ComputerKey> key_;
};

}  // namespace qor::cluster
