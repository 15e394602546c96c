#pragma once
// The line that signs an item one computer leaves for another (a console text, a spool job, a
// job record):
//   "Signature " + signer + ">" + recipient + " " + 128 hex digits
// over a canonical form that names the kind of item, who signs and for whom, then the rest of
// the item byte for byte. An item signed for one computer therefore cannot be replayed to
// another, nor a job passed off as a console text. Readers of older versions ignore the line
// (an unknown keyword, or a line they never see).
#include "keys/ComputerKey.h"

#include <optional>
#include <string>
#include <string_view>

namespace qor::keys {

inline constexpr std::string_view kSignatureWord = "Signature ";

struct Signature {
  std::string signer;     // as the line says, trimmed
  std::string recipient;  // likewise
  std::string hex;
};

// What is signed: kind, signer and recipient (trimmed, upper-cased), then rest as it is.
std::string CanonicalForm(std::string_view kind, std::string_view signer, std::string_view recipient,
                          std::string_view rest);
// The signature line, without a line end; empty when the key cannot sign.
std::string SignatureLine(std::string_view kind, std::string_view signer, std::string_view recipient,
                          std::string_view rest, const ComputerKey& key);
// A signature line's parts; nullopt when the line is none.
std::optional<Signature> ParseSignatureLine(std::string_view line);
// When text's last line (CR LF ended) is a signature line: its parts, and rest = everything
// before that line. nullopt (rest = text) otherwise.
std::optional<Signature> TakeLastLine(std::string_view text, std::string_view& rest);
// Whether s is publicKey's signature of rest as an item of kind from s.signer for s.recipient.
bool Verify(std::string_view kind, const Signature& s, std::string_view rest, std::string_view publicKey);

}  // namespace qor::keys
