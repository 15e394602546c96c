// Whose item is it: the key a node publishes is pinned on first sight, and an item is believed
// only when signed by the computer it names, for this computer, with that pinned key.
#include "cluster/PeerKeys.h"
#include "keys/PinnedKeys.h"
#include "keys/Signing.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

using namespace qor;
using cluster::PeerKeys;

namespace {

std::string Node(const std::string& key) {
  return "INTERNAL FLAG = EXISTS!\r\nTDS = 12:00:00 12-13-2026\r\n" + (key.empty() ? "" : "Public Key = " + key + "\r\n");
}

}  // namespace

TEST(PeerKeys, AnItemIsBelievedOnlyFromItsSignerForThisComputerWithThePinnedKey) {
  test::TempPrefix p("peerkeys");
  std::string error;
  ASSERT_EQ(keys::ComputerKey::Ensure(error), keys::ComputerKey::Made::Created) << error;
  const cluster::ClusterShare share("C:\\Nodes");
  const keys::KeyPair b = keys::MakeKeyPair(), c = keys::MakeKeyPair(), b2 = keys::MakeKeyPair();
  const auto keyB = keys::ComputerKey::FromSecret(b.secretKey), keyC = keys::ComputerKey::FromSecret(c.secretKey),
             keyB2 = keys::ComputerKey::FromSecret(b2.secretKey);
  ASSERT_TRUE(keyB && keyC && keyB2);
  p.Write("C:\\Nodes\\HOSTB", Node(b.publicKey));
  p.Write("C:\\Nodes\\HOSTC", Node(c.publicKey));
  p.Write("C:\\Nodes\\OLD", Node(""));
  const PeerKeys peers(share, "HOST1");
  const std::string rest = "QORC FROM HOSTB\r\nSET SOURCE = HOSTB\r\nPROBE:hi";
  auto signedBy = [&](const keys::ComputerKey& key, const char* signer, const char* recipient) {
    std::string_view body;
    return keys::TakeLastLine(rest + "\r\n" + keys::SignatureLine(cluster::kConsoleItem, signer, recipient, rest + "\r\n", key) + "\r\n", body);
  };

  bool pinned = false;
  EXPECT_EQ(peers.Problem(cluster::kConsoleItem, signedBy(*keyB, "HOSTB", "HOST1"), rest + "\r\n", "HOSTB", "host1", &pinned), "");
  EXPECT_TRUE(pinned);
  EXPECT_EQ(keys::PinnedKeys::Of("HOSTB"), b.publicKey);

  struct Case {
    const char* what;
    std::optional<keys::Signature> sig;
    const char* from;
    const char* says;  // empty: believed
  } cases[] = {
      {"again, pinned now", signedBy(*keyB, "HOSTB", "HOST1"), "HOSTB", ""},
      {"unsigned", std::nullopt, "HOSTB", "it is not signed"},
      {"C signing as itself for B's item", signedBy(*keyC, "HOSTC", "HOST1"), "HOSTB", "it is signed by [HOSTC], not by [HOSTB]"},
      {"C naming B as signer", signedBy(*keyC, "HOSTB", "HOST1"), "HOSTB", "its signature is not that of [HOSTB]'s key"},
      {"B's item for another computer", signedBy(*keyB, "HOSTB", "HOSTC"), "HOSTB", "it is signed for [HOSTC], not for this computer"},
      {"a computer of an older version", signedBy(*keyB, "OLD", "HOST1"), "OLD", "the node of [OLD] publishes no key"},
  };
  for (const auto& k : cases) {
    const std::string problem = peers.Problem(cluster::kConsoleItem, k.sig, rest + "\r\n", k.from, "HOST1");
    if (std::string(k.says).empty()) EXPECT_EQ(problem, "") << k.what;
    else EXPECT_EQ(problem.find(k.says), 0u) << k.what << ": " << problem;
  }

  // B's node shows a new key (C rewrote it, or B made a new pair): nothing signed with it is
  // believed, and the pin stays, until someone pins the new key on purpose.
  p.Write("C:\\Nodes\\HOSTB", Node(b2.publicKey));
  const std::string changed = peers.Problem(cluster::kConsoleItem, signedBy(*keyB2, "HOSTB", "HOST1"), rest + "\r\n", "HOSTB", "HOST1");
  EXPECT_NE(changed.find("shows key " + keys::Fingerprint(b2.publicKey) + ", not the pinned " + keys::Fingerprint(b.publicKey)),
            std::string::npos) << changed;
  EXPECT_EQ(keys::PinnedKeys::Of("HOSTB"), b.publicKey);
  ASSERT_TRUE(keys::PinnedKeys::Pin("HOSTB", b2.publicKey));
  EXPECT_EQ(peers.Problem(cluster::kConsoleItem, signedBy(*keyB2, "HOSTB", "HOST1"), rest + "\r\n", "HOSTB", "HOST1"), "");
  // A node stripped of its key leaves the pin in force.
  p.Write("C:\\Nodes\\HOSTB", Node(""));
  EXPECT_EQ(peers.Problem(cluster::kConsoleItem, signedBy(*keyB2, "HOSTB", "HOST1"), rest + "\r\n", "HOSTB", "HOST1"), "");
  EXPECT_NE(peers.Problem(cluster::kConsoleItem, signedBy(*keyB, "HOSTB", "HOST1"), rest + "\r\n", "HOSTB", "HOST1"), "");

  // This computer's own items are checked with its own key, whatever its node says.
  const auto own = keys::ComputerKey::Load();
  p.Write("C:\\Nodes\\HOST1", Node(c.publicKey));
  EXPECT_EQ(peers.Problem(cluster::kConsoleItem, signedBy(*own, "HOST1", "HOST1"), rest + "\r\n", "host1", "HOST1"), "");
  EXPECT_NE(peers.Problem(cluster::kConsoleItem, signedBy(*keyC, "HOST1", "HOST1"), rest + "\r\n", "HOST1", "HOST1"), "");
}
