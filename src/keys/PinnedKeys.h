#pragma once
// The public keys of other computers as this computer first saw them, kept in its own program
// directory (the databank C:\QOR\QOR\Pinned keys: one entry per computer, its address = the
// key in hex). A key that a node file shows later is believed only while it equals the pinned
// one; replacing a pin is the explicit `qor nodes pin COMPUTER`.
#include <string>
#include <string_view>

namespace qor::keys {

class PinnedKeys {
 public:
  static std::string Path();
  // The pinned key of the computer (any letter case), empty when none is pinned.
  static std::string Of(std::string_view address);
  // Pins key for the computer, replacing any pin; false when it cannot be written.
  [[nodiscard]] static bool Pin(std::string_view address, std::string_view key);
};

}  // namespace qor::keys
