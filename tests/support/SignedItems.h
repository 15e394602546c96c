#pragma once
// Items as a computer of the cluster signs them, for tests that play that computer by hand
// (a peer, or a hostile member with its own key).
#include "cluster/PeerKeys.h"
#include "keys/ComputerKey.h"
#include "keys/SignedItem.h"
#include "keys/Signing.h"
#include "support/Files.h"

#include <optional>
#include <string>

namespace qor::test {

// A fresh key pair for a computer a test plays.
inline keys::ComputerKey NewKey() { return *keys::ComputerKey::FromSecret(keys::MakeKeyPair().secretKey); }

// The key pair of a computer that `qor init` set up, read from its secret key's host file.
inline std::optional<keys::ComputerKey> KeyOfComputer(const std::string& secretKeyFile) {
  std::string text = ReadHostFile(secretKeyFile);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return keys::ComputerKey::FromSecret(text);
}

// A console inbox item signed by `from` for `to`: the signature goes in as its second line.
inline std::string SignedConsoleItem(const keys::ComputerKey& key, const std::string& from, const std::string& to,
                                     const std::string& item) {
  const auto eol = item.find("\r\n");
  return item.substr(0, eol + 2) + keys::SignatureLine(cluster::kConsoleItem, from, to, item, key) + "\r\n" +
         item.substr(eol + 2);
}

// A spool job signed by `from` for `to`: the signature is its last line.
inline std::string SignedSpoolJob(const keys::ComputerKey& key, const std::string& from, const std::string& to,
                                  const std::string& job) {
  return job + keys::SignatureLine(cluster::kSpoolJob, from, to, job, key) + "\r\n";
}

}  // namespace qor::test
