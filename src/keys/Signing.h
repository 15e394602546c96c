#pragma once
// The one wrapper of the signature library (libsodium, Ed25519): key pairs, signatures and the
// short fingerprint people compare. Keys and signatures travel as lower-case hex text, so that
// they fit the family's plain-text files.
//
// State: none (the library is initialised once, on first use, by any thread).
#include <string>
#include <string_view>

namespace qor::keys {

struct KeyPair {
  std::string publicKey;  // 64 hex digits
  std::string secretKey;  // 128 hex digits: never logged, never printed, never in the share
};

// A fresh key pair; both empty when the library cannot be initialised.
KeyPair MakeKeyPair();
// The hex signature (128 digits) of text; empty when secretKey is no secret key.
std::string Sign(std::string_view text, std::string_view secretKey);
// Whether signature is publicKey's over exactly text. Anything malformed is false.
bool Verify(std::string_view text, std::string_view signature, std::string_view publicKey);
// Whether the text can be a public key: 64 lower-case hex digits.
bool IsPublicKey(std::string_view text);
// What people compare to tell keys apart: the first 8 bytes of the key's BLAKE2b hash as four
// groups of four hex digits ("1a2b-3c4d-5e6f-7a8b"); empty for no public key.
std::string Fingerprint(std::string_view publicKey);
// The public key that belongs to a secret key; empty when it is none.
std::string PublicKeyOf(std::string_view secretKey);

}  // namespace qor::keys
