/*
 * Decides which key checks a peer's item. This computer's own address uses the key loaded at
 * construction. Any other address uses the key its node publishes, compared with the locally
 * pinned one and pinned on first sight. Problem checks the signer, then the recipient, then the
 * key's state, then the signature, and returns the first failure as a reason. SignatureLine signs
 * outgoing items with the loaded key.
 */
#include "cluster/PeerKeys.h"

#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "keys/PinnedKeys.h"
#include "keys/Signing.h"

namespace qor::cluster {

// The key is loaded once here. Without one, KeyOf never takes the own-computer path and
// SignatureLine gives empty lines.
PeerKeys::PeerKeys(ClusterShare share, std::string localId)
    : share_(std::move(share)), localId_(std::move(localId)), key_(keys::ComputerKey::Load()) {}

PeerKeys::Look PeerKeys::KeyOf(std::string_view address) const {
  Look look;
  // Both sides are trimmed and compared without case. The share is not read, so the own key counts
  // as Pinned.
  if (key_ && !localId_.empty() && host::EqualsNoCase(host::Trim(address), host::Trim(localId_))) {
    look.is = Look::Is::Pinned;
    look.key = look.shown = key_->PublicKey();
    return look;
  }
  look.shown = share_.PublishedKey(address);
  const std::string pinned = keys::PinnedKeys::Of(address);
  if (pinned.empty()) {
    // Nothing pinned and nothing published, or a pin that fails, leaves NoKey with an empty key.
    if (look.shown.empty() || !keys::PinnedKeys::Pin(address, look.shown)) return look;
    look.is = Look::Is::FirstSight;
    look.key = look.shown;
    return look;
  }
  look.key = pinned;
  // A pinned key always wins. Withdrawn still verifies with it, while Changed is refused in
  // Problem.
  look.is = look.shown.empty() ? Look::Is::Withdrawn : look.shown == pinned ? Look::Is::Pinned : Look::Is::Changed;
  return look;
}

std::string PeerKeys::Problem(std::string_view kind, const std::optional<keys::Signature>& signature,
                              std::string_view rest, std::string_view from, std::string_view to, bool* pinned) const {
  // Cleared first, so every early return leaves it false.
  if (pinned) *pinned = false;
  const std::string who = "[" + host::LogPrefix(host::Trim(from), 64) + "]";
  if (!signature) return "it is not signed";
  // Signer and recipient are checked before KeyOf, so a misaddressed item never pins a key.
  if (!host::EqualsNoCase(signature->signer, host::Trim(from)))
    return "it is signed by [" + host::LogPrefix(signature->signer, 64) + "], not by " + who;
  if (!host::EqualsNoCase(signature->recipient, host::Trim(to)))
    return "it is signed for [" + host::LogPrefix(signature->recipient, 64) + "], not for this computer";
  const Look look = KeyOf(from);
  switch (look.is) {
    case Look::Is::NoKey:
      return "the node of " + who + " publishes no key to check it with";
    case Look::Is::Changed:
      return "the node of " + who + " shows key " + keys::Fingerprint(look.shown) + ", not the pinned " +
             keys::Fingerprint(look.key) + " ('qor nodes pin " + host::LogPrefix(host::Trim(from), 64) +
             "' believes the new one)";
    case Look::Is::Withdrawn:
    case Look::Is::Pinned:
    case Look::Is::FirstSight:
      break;
  }
  // The kind is part of the check, so a signature over one kind of item fails for another.
  if (!keys::Verify(kind, *signature, rest, look.key))
    return "its signature is not that of " + who + "'s key " + keys::Fingerprint(look.key);
  // When verification fails on first sight, the key stays pinned but pinned is left false.
  if (pinned) *pinned = look.is == Look::Is::FirstSight;
  return {};
}

std::string PeerKeys::SignatureLine(std::string_view kind, std::string_view to, std::string_view rest) const {
  return key_ ? keys::SignatureLine(kind, localId_, to, rest, *key_) : std::string{};
}

}  // namespace qor::cluster
