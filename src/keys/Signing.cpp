/*
 * Wraps libsodium's Ed25519 signing and BLAKE2b hashing behind hex strings. Every entry point
 * first calls Ready, which initialises the library once. Hex inputs are decoded through Bytes,
 * which accepts only the exact length of the key or signature in question. Decoded secret keys
 * live in a Secret, so they are wiped however the call returns.
 */
#include "keys/Signing.h"

#include <sodium.h>

#include <vector>

namespace qor::keys {
namespace {

bool Ready() {
  // A function-local static is initialised once even when threads race; sodium_init reports
  // failure with a negative value.
  static const bool ready = ::sodium_init() >= 0;
  return ready;
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
  // sodium_bin2hex also writes a terminating NUL, hence the extra byte, dropped afterwards.
  std::string out(n * 2 + 1, '\0');
  ::sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

// Exactly n bytes from exactly 2n lower-case hex digits; nothing else decodes.
bool Bytes(std::string_view hex, std::size_t n, std::vector<unsigned char>& out) {
  // Checked here because sodium_hex2bin also accepts upper-case digits; a public key of 32 bytes,
  // for example, needs exactly 64 digits.
  if (hex.size() != n * 2 || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
  out.assign(n, 0);
  std::size_t got = 0;
  return ::sodium_hex2bin(out.data(), n, hex.data(), hex.size(), nullptr, &got, nullptr) == 0 && got == n;
}

// A secret key decoded for one call, wiped when it goes.
struct Secret {
  std::vector<unsigned char> bytes;
  ~Secret() {
    // Runs on every return path of the calls that decode a secret key, including the early
    // failures.
    if (!bytes.empty()) ::sodium_memzero(bytes.data(), bytes.size());
  }
};

}  // namespace

KeyPair MakeKeyPair() {
  if (!Ready()) return {};
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  Secret sk;
  sk.bytes.assign(crypto_sign_SECRETKEYBYTES, 0);
  ::crypto_sign_keypair(pk, sk.bytes.data());
  return {Hex(pk, sizeof pk), Hex(sk.bytes.data(), sk.bytes.size())};
}

std::string Sign(std::string_view text, std::string_view secretKey) {
  Secret sk;
  if (!Ready() || !Bytes(secretKey, crypto_sign_SECRETKEYBYTES, sk.bytes)) return {};
  unsigned char sig[crypto_sign_BYTES];
  ::crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         sk.bytes.data());
  return Hex(sig, sizeof sig);
}

bool Verify(std::string_view text, std::string_view signature, std::string_view publicKey) {
  std::vector<unsigned char> sig, pk;
  if (!Ready() || !Bytes(signature, crypto_sign_BYTES, sig) || !Bytes(publicKey, crypto_sign_PUBLICKEYBYTES, pk))
    return false;
  return ::crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                       pk.data()) == 0;
}

bool IsPublicKey(std::string_view text) {
  std::vector<unsigned char> pk;
  return Bytes(text, crypto_sign_PUBLICKEYBYTES, pk);
}

std::string Fingerprint(std::string_view publicKey) {
  std::vector<unsigned char> pk;
  if (!Ready() || !Bytes(publicKey, crypto_sign_PUBLICKEYBYTES, pk)) return {};
  unsigned char hash[crypto_generichash_BYTES];
  ::crypto_generichash(hash, sizeof hash, pk.data(), pk.size(), nullptr, 0);
  // Uses only the first 8 of the hash's 32 bytes: 16 digits, grouped four by four below.
  const std::string hex = Hex(hash, 8);
  return hex.substr(0, 4) + "-" + hex.substr(4, 4) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4);
}

std::string PublicKeyOf(std::string_view secretKey) {
  Secret sk;
  if (!Ready() || !Bytes(secretKey, crypto_sign_SECRETKEYBYTES, sk.bytes)) return {};
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  if (::crypto_sign_ed25519_sk_to_pk(pk, sk.bytes.data()) != 0) return {};
  return Hex(pk, sizeof pk);
}

}  // namespace qor::keys
