/*
 * Creates, reads and uses this computer's signing key file. Ensure loads the key if the file
 * already holds one and refuses to touch anything else found at the path. Otherwise it writes a
 * fresh pair's secret half under a temporary name and hard-links that file into place. Load reads
 * the file through ReadSecret and rebuilds the pair with FromSecret, which derives the public
 * half; OwnPublicKey and Sign work from that pair.
 */
#include "keys/ComputerKey.h"

#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "keys/Signing.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::keys {
namespace {

// Loops over partial writes and retries on EINTR; a write of zero bytes counts as failure, so the
// loop cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadSecret(const std::string& hostPath) {
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO at the path from blocking the
  // open; only a regular file is then read, in one read of at most 512 bytes.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text(512, '\0');
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string ComputerKey::Path() { return host::ProgramDirOf("QOR") + "\\Computer.key"; }

ComputerKey::Made ComputerKey::Ensure(std::string& error) {
  const std::string path = host::HostPath(Path());
  if (path.empty()) {
    error = "no program directory for " + Path();
    return Made::Failed;
  }
  if (Load()) return Made::Existing;
  if (::access(path.c_str(), F_OK) == 0 || errno != ENOENT) {
    // Something is there that is no key: never replace it unasked, it may be the key of a
    // computer the cluster already knows.
    error = Path() + " holds no key pair; move it away to make a new one";
    return Made::Failed;
  }
  const KeyPair pair = MakeKeyPair();
  if (pair.secretKey.empty()) {
    error = "the signature library cannot be initialised";
    return Made::Failed;
  }
  // Written whole under a temporary name readable by its owner only, then linked into place,
  // which fails rather than replace a key another `qor init` made meanwhile.
  const std::string temp = path + ".new." + std::to_string(::getpid());
  (void)::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write " + Path() + ": " + std::strerror(errno);
    return Made::Failed;
  }
  // fchmod sets exactly 0600, whatever the umask removed from the open mode; fsync makes the key
  // durable before it appears under its real name.
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, pair.secretKey + "\n") && ::fsync(fd) == 0;
  ::close(fd);
  const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
  // Saved before the unlink below can overwrite errno.
  const int linkError = errno;
  (void)::unlink(temp.c_str());
  if (!linked) {
    // EEXIST together with a readable key means a concurrent run got there first, so its key is
    // reported as Existing.
    if (written && linkError == EEXIST && Load()) return Made::Existing;
    error = "cannot write " + Path() + ": " + std::strerror(linkError);
    return Made::Failed;
  }
  return Made::Created;
}

std::optional<ComputerKey> ComputerKey::Load() {
  auto secret = ReadSecret(host::HostPath(Path()));
  return secret ? FromSecret(std::move(*secret)) : std::nullopt;
}

std::optional<ComputerKey> ComputerKey::FromSecret(std::string secretKey) {
  std::string pub = PublicKeyOf(secretKey);
  if (pub.empty()) return std::nullopt;
  return ComputerKey(std::move(secretKey), std::move(pub));
}

std::string ComputerKey::OwnPublicKey() {
  const auto key = Load();
  return key ? key->PublicKey() : std::string{};
}

std::string ComputerKey::Sign(std::string_view text) const { return keys::Sign(text, secretKey_); }

}  // namespace qor::keys
