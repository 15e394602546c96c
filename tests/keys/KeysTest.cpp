// Signatures and the signed line of an item: what a signature binds, and what does not pass.
#include "keys/ComputerKey.h"
#include "keys/PinnedKeys.h"
#include "keys/SignedItem.h"
#include "keys/Signing.h"
#include "host/Prefix.h"
#include "support/TempPrefix.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qor;

TEST(Signing, ASignatureHoldsOnlyForItsTextAndKey) {
  // Two independent pairs, so a signature made with a can be checked against b's key.
  const keys::KeyPair a = keys::MakeKeyPair(), b = keys::MakeKeyPair();
  ASSERT_TRUE(keys::IsPublicKey(a.publicKey));
  EXPECT_EQ(keys::PublicKeyOf(a.secretKey), a.publicKey);
  const std::string text = "Action Deliver\r\nFrom A\r\n";
  const std::string sig = keys::Sign(text, a.secretKey);
  std::string flipped = sig;
  // Changing one character of the signature must break it; the choice between '0' and '1' makes
  // sure the character really changes.
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string text, sig, key;
    bool holds;
  } cases[] = {
      {"as signed", text, sig, a.publicKey, true},
      {"text changed", text + " ", sig, a.publicKey, false},
      {"another key", text, sig, b.publicKey, false},
      {"a bit of the signature", text, flipped, a.publicKey, false},
      {"signature cut", text, sig.substr(2), a.publicKey, false},
      {"upper-case hex", text, host::Upper(sig), a.publicKey, false},
      {"no key", text, sig, "", false},
      {"a secret key for a public one", text, sig, a.secretKey, false},
  };
  // Verify accepts only the exact text, the signer's public key and the signature exactly as Sign
  // wrote it in lower-case hex; a cut, upper-cased or altered signature, a missing key or a secret
  // key all fail.
  for (const auto& c : cases) EXPECT_EQ(keys::Verify(c.text, c.sig, c.key), c.holds) << c.what;
  // Sign gives an empty text for anything but a secret key.
  EXPECT_EQ(keys::Sign(text, "not a key"), "");
  EXPECT_EQ(keys::Sign(text, a.publicKey), "");
}

TEST(Signing, FingerprintsAreShortAndTellKeysApart) {
  const keys::KeyPair a = keys::MakeKeyPair(), b = keys::MakeKeyPair();
  const std::string fa = keys::Fingerprint(a.publicKey);
  // A fingerprint is 19 characters with a dash at index 4, is the same each time for the same key,
  // and is empty for text that is not a key.
  EXPECT_EQ(fa.size(), 19u);
  EXPECT_EQ(fa[4], '-');
  EXPECT_EQ(fa, keys::Fingerprint(a.publicKey));
  EXPECT_NE(fa, keys::Fingerprint(b.publicKey));
  EXPECT_EQ(keys::Fingerprint("xyz"), "");
}

TEST(SignedItem, TheSignatureBindsKindSignerAndRecipient) {
  // The prefix starts without a computer key, so Ensure reports Created.
  test::TempPrefix p("signed");
  std::string error;
  ASSERT_EQ(keys::ComputerKey::Ensure(error), keys::ComputerKey::Made::Created) << error;
  const auto key = keys::ComputerKey::Load();
  ASSERT_TRUE(key);
  const std::string rest = "Action Fetch\r\nFrom A\r\nFromPath C:\\x\r\nToPath C:\\y\r\n";
  // SignatureLine signs rest together with the kind, signer and recipient; the item is rest
  // followed by that line and a CR LF.
  const std::string line = keys::SignatureLine("spool job", "A", "B", rest, *key);
  const std::string item = rest + line + "\r\n";
  std::string_view body;
  // TakeLastLine parses the signature from the item's last line and points body at everything
  // before it.
  const auto s = keys::TakeLastLine(item, body);
  ASSERT_TRUE(s) << item;
  EXPECT_EQ(body, rest);
  EXPECT_EQ(s->signer, "A");
  EXPECT_EQ(s->recipient, "B");
  EXPECT_TRUE(keys::Verify("spool job", *s, body, key->PublicKey()));
  // Read back under any letter case of the addresses, as the family compares them.
  EXPECT_TRUE(keys::Verify("spool job", {"a", "b", s->hex}, body, key->PublicKey()));
  struct Case {
    const char* what;
    const char* kind;
    keys::Signature sig;
    std::string rest;
  } refused[] = {
      {"replayed to C", "spool job", {"A", "C", s->hex}, rest},
      {"passed off as signed by C", "spool job", {"C", "B", s->hex}, rest},
      {"passed off as a console item", "console item", *s, rest},
      {"a line added", "spool job", *s, rest + "IfExists Replace\r\n"},
  };
  // Each refused case changes one thing the signature binds: the recipient, the signer, the kind
  // or the body.
  for (const auto& c : refused) EXPECT_FALSE(keys::Verify(c.kind, c.sig, c.rest, key->PublicKey())) << c.what;

  // Only a last line of that form signs; addresses may hold blanks.
  EXPECT_FALSE(keys::TakeLastLine(rest, body));
  EXPECT_EQ(body, rest);
  // A signature line followed by more text is not a last line, so it is refused.
  EXPECT_FALSE(keys::TakeLastLine(line + "\r\n" + rest, body));
  // Signer and recipient are split at '>', and blanks inside either address are kept.
  const auto blanks = keys::ParseSignatureLine("Signature my pc>your pc abc");
  ASSERT_TRUE(blanks);
  EXPECT_EQ(blanks->signer, "my pc");
  EXPECT_EQ(blanks->recipient, "your pc");
  // Refused: no '>', an empty signer, an empty recipient, no signature part, and a lower-case
  // keyword.
  for (const char* bad : {"Signature A B abc", "Signature >B abc", "Signature A> abc", "Signature A>B", "signature A>B abc"})
    EXPECT_FALSE(keys::ParseSignatureLine(bad)) << bad;
}

TEST(ComputerKeyFile, MadeOnceReadableByItsOwnerOnlyAndNeverReplaced) {
  test::TempPrefix p("keyfile");
  std::string error;
  ASSERT_EQ(keys::ComputerKey::Ensure(error), keys::ComputerKey::Made::Created) << error;
  const std::string file = p.Host(keys::ComputerKey::Path());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner may read and write the key file: permission bits 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string first = keys::ComputerKey::OwnPublicKey();
  // A second Ensure keeps the existing key, so the public key is unchanged.
  EXPECT_EQ(keys::ComputerKey::Ensure(error), keys::ComputerKey::Made::Existing);
  EXPECT_EQ(keys::ComputerKey::OwnPublicKey(), first);
  // Something that is no key stays as it is: it may have been the key the cluster knows.
  p.Write(keys::ComputerKey::Path(), "damaged");
  // Ensure fails with a message, leaves the file untouched, and Load then gives nothing.
  EXPECT_EQ(keys::ComputerKey::Ensure(error), keys::ComputerKey::Made::Failed);
  EXPECT_NE(error.find("holds no key pair"), std::string::npos) << error;
  EXPECT_EQ(p.Read(keys::ComputerKey::Path()), "damaged");
  EXPECT_FALSE(keys::ComputerKey::Load());
}

TEST(PinnedKeys, APinIsKeptPerComputerInAnyLetterCase) {
  test::TempPrefix p("pins");
  const keys::KeyPair a = keys::MakeKeyPair(), b = keys::MakeKeyPair();
  EXPECT_EQ(keys::PinnedKeys::Of("hostb"), "");
  ASSERT_TRUE(keys::PinnedKeys::Pin("HOSTB", a.publicKey));
  // The computer name is trimmed and its case ignored when the pin is looked up.
  EXPECT_EQ(keys::PinnedKeys::Of(" hostb "), a.publicKey);
  // Pinning again under another case replaces the earlier key.
  ASSERT_TRUE(keys::PinnedKeys::Pin("hostb", b.publicKey));
  EXPECT_EQ(keys::PinnedKeys::Of("HOSTB"), b.publicKey);
  // Pin refuses text that is not a public key and stores nothing.
  EXPECT_FALSE(keys::PinnedKeys::Pin("HOSTC", "not a key"));
  EXPECT_EQ(keys::PinnedKeys::Of("HOSTC"), "");
}
