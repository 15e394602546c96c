#pragma once
// This computer's key pair, kept in the admin tool's program directory (C:\QOR\QOR\Computer.key,
// mode 0600): the secret key never leaves this computer, never goes into the share and is never
// logged or printed. `qor init` makes it; the console and the transfer service sign with it what
// they leave for other computers, and the node file publishes the public half.
//
// State: a ComputerKey value holds the key it read; any thread may use it.
#include <optional>
#include <string>
#include <string_view>

namespace qor::keys {

class ComputerKey {
 public:
  enum class Made { Created, Existing, Failed };
  // Makes the key pair unless there is one; on failure says why in error.
  static Made Ensure(std::string& error);
  // This computer's key pair; nullopt when it has none (a computer set up before keys were).
  static std::optional<ComputerKey> Load();
  // A key pair from its secret half (hex); nullopt when that is none.
  static std::optional<ComputerKey> FromSecret(std::string secretKey);
  // The public half of this computer's key, empty when it has none.
  static std::string OwnPublicKey();
  static std::string Path();  // Windows path of the secret key's file

  const std::string& PublicKey() const { return publicKey_; }
  std::string Sign(std::string_view text) const;

 private:
  ComputerKey(std::string secretKey, std::string publicKey)
      : secretKey_(std::move(secretKey)), publicKey_(std::move(publicKey)) {}
  std::string secretKey_;
  std::string publicKey_;
};

}  // namespace qor::keys
