/*
 * Builds, parses and checks signature lines. CanonicalForm fixes the bytes that are signed, and
 * SignatureLine signs them with a ComputerKey. TakeLastLine, with ParseSignatureLine, splits a
 * received item into its signature and the rest, which Verify checks against a public key.
 */
#include "keys/SignedItem.h"

#include "host/Prefix.h"
#include "keys/Signing.h"

namespace qor::keys {

std::string CanonicalForm(std::string_view kind, std::string_view signer, std::string_view recipient,
                          std::string_view rest) {
  // The names are normalised, so " node1 " and "NODE1" sign the same bytes, while rest goes in
  // unchanged.
  std::string out = "QOR SIGNED 1\n";
  out += kind;
  out += '\n';
  out += host::Upper(host::Trim(signer));
  out += '\n';
  out += host::Upper(host::Trim(recipient));
  out += '\n';
  out += rest;
  return out;
}

std::string SignatureLine(std::string_view kind, std::string_view signer, std::string_view recipient,
                          std::string_view rest, const ComputerKey& key) {
  const std::string hex = key.Sign(CanonicalForm(kind, signer, recipient, rest));
  if (hex.empty()) return {};
  return std::string(kSignatureWord) + std::string(host::Trim(signer)) + ">" + std::string(host::Trim(recipient)) +
         " " + hex;
}

std::optional<Signature> ParseSignatureLine(std::string_view line) {
  if (line.substr(0, kSignatureWord.size()) != kSignatureWord) return std::nullopt;
  line.remove_prefix(kSignatureWord.size());
  // Addresses may hold blanks but never ">" (ClusterShare::SafeName); the hex is the last word.
  const std::size_t blank = line.rfind(' ');
  // The last blank ends the names and the first ">" splits them: "Signature A B>C D f0" gives
  // signer "A B", recipient "C D" and hex "f0". The hex is not checked here; decoding in Verify
  // rejects a wrong length.
  const std::size_t arrow = line.find('>');
  if (blank == std::string_view::npos || arrow == std::string_view::npos || arrow > blank) return std::nullopt;
  Signature s{std::string(host::Trim(line.substr(0, arrow))), std::string(host::Trim(line.substr(arrow + 1, blank - arrow - 1))),
              std::string(line.substr(blank + 1))};
  if (s.signer.empty() || s.recipient.empty() || s.hex.empty()) return std::nullopt;
  return s;
}

std::optional<Signature> TakeLastLine(std::string_view text, std::string_view& rest) {
  rest = text;
  std::string_view body = text;
  if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") body.remove_suffix(2);
  const std::size_t end = body.rfind("\r\n");
  // Without an earlier CR LF the whole text is the signature line and rest becomes empty.
  // Otherwise rest keeps the line end before it: "A", CR LF, then the signature line leaves rest
  // as "A" plus CR LF.
  const std::size_t start = end == std::string_view::npos ? 0 : end + 2;
  auto s = ParseSignatureLine(body.substr(start));
  if (s) rest = text.substr(0, start);
  return s;
}

bool Verify(std::string_view kind, const Signature& s, std::string_view rest, std::string_view publicKey) {
  return keys::Verify(CanonicalForm(kind, s.signer, s.recipient, rest), s.hex, publicKey);
}

}  // namespace qor::keys
