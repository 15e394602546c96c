/*
 * Reads and writes the pinned-key databank, keyed by the trimmed, upper-cased address, so letter
 * case and blanks never give one computer two pins.
 */
#include "keys/PinnedKeys.h"

#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/Prefix.h"
#include "keys/Signing.h"

namespace qor::keys {

std::string PinnedKeys::Path() { return host::ProgramDirOf("QOR") + "\\Pinned keys"; }

std::string PinnedKeys::Of(std::string_view address) {
  const std::string key(host::Trim(databank::Query(Path(), host::Upper(host::Trim(address)))));
  return IsPublicKey(key) ? key : std::string{};
}

bool PinnedKeys::Pin(std::string_view address, std::string_view key) {
  if (!IsPublicKey(key)) return false;
  const std::string name = host::Upper(host::Trim(address));
  (void)databank::Set(Path(), name, std::string(key));
  // The result of Set is ignored; reading the pin back is the check that it was stored.
  return Of(name) == key;
}

}  // namespace qor::keys
