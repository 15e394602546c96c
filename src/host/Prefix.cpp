/*
 * Maps Windows-style paths onto the host through a prefix folder whose dosdevices entries stand
 * one per drive letter, maps host paths back, and offers the small text helpers every layer
 * shares. PrefixDir computes the prefix once under a mutex and makes its layout. DriveLetters,
 * DriveTarget, SetDrive and HostPath all build their paths from it, and ResetPrefix empties the
 * cache so the next call computes it again. HostPath falls back to a letter-case-blind match
 * through FindNoCase. WinPath picks the drive whose resolved target is the longest prefix, and
 * Printable relies on Utf8Length to keep valid UTF-8 while escaping control bytes.
 */
#include "host/Prefix.h"

#include "host/Environment.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qor::host {
namespace {

// Empty means not computed yet; read and written only while g_prefixMutex is held.
std::mutex g_prefixMutex;
std::string g_prefix;

// A set, non-empty QOR_PREFIX wins; otherwise HOME + "/.qor", or "/tmp/.qor" without HOME. The
// result is made absolute and normalized when possible, and trailing slashes go except a lone "/",
// e.g. HOME "/home/u/" gives "/home/u/.qor".
std::string ComputePrefix() {
  const char* env = std::getenv("QOR_PREFIX");
  std::string p;
  if (env && *env) {
    p = env;
  } else {
    const char* home = std::getenv("HOME");
    p = std::string(home && *home ? home : "/tmp") + "/.qor";
  }
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (!ec) p = abs.lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Errors are ignored. lstat keeps any existing c: or z: entry, even a dangling link, and c: points
// relatively so the prefix folder can be moved.
void EnsurePrefixLayout(const std::string& prefix) {
  std::error_code ec;
  fs::create_directories(prefix + "/dosdevices", ec);
  fs::create_directories(prefix + "/drive_c", ec);
  const std::string c = prefix + "/dosdevices/c:";
  const std::string z = prefix + "/dosdevices/z:";
  struct stat st{};
  if (lstat(c.c_str(), &st) != 0) (void)!symlink("../drive_c", c.c_str());
  if (lstat(z.c_str(), &st) != 0) (void)!symlink("/", z.c_str());
}

std::string ExecutableName() {
  const std::string p = ExecutableHostPath();
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string("qor") : p.substr(slash + 1);
}

// ASCII only, whatever the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool PathExists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

// The entry of dir that equals name without regard to ASCII case; stable choice.
std::string FindNoCase(const std::string& dir, std::string_view name) {
  // An empty dir stands for the root. The byte-wise smallest match is kept, so readdir's order
  // does not matter; empty when nothing matches or dir cannot be opened.
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    if (EqualsNoCase(n, name) && (best.empty() || n < best)) best = std::string(n);
  }
  closedir(d);
  return best;
}

}  // namespace

std::string PrefixLocation() { return ComputePrefix(); }

const std::string& PrefixDir() {
  std::lock_guard lock(g_prefixMutex);
  if (g_prefix.empty()) {
    g_prefix = ComputePrefix();
    const char* env = std::getenv("QOR_PREFIX");
    std::error_code ec;
    // Tested before EnsurePrefixLayout creates dosdevices, so the notice below appears only when
    // this call made the computer.
    const bool fresh = !fs::exists(g_prefix + "/dosdevices", ec);
    EnsurePrefixLayout(g_prefix);
    // Forgetting QOR_PREFIX is the usual slip with several computers on one machine: say once,
    // when the default computer comes to be, which one this is.
    if (fresh && !(env && *env))
      std::fprintf(stderr, "%s: QOR_PREFIX is not set: made %s this computer (set QOR_PREFIX to use another)\n",
                   ExecutableName().c_str(), g_prefix.c_str());
  }
  return g_prefix;
}

void ResetPrefix() {
  std::lock_guard lock(g_prefixMutex);
  g_prefix.clear();
}

std::vector<char> DriveLetters() {
  std::vector<char> out;
  const std::string dev = PrefixDir() + "/dosdevices";
  DIR* d = opendir(dev.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    // Any two-character "letter:" entry counts, link or not; "c:" and "C:" both become C and are
    // merged by the sort and unique below.
    if (std::strlen(n) == 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0])))
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(n[0]))));
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string DriveTarget(char letter) {
  const std::string link = PrefixDir() + "/dosdevices/" + Lower(letter) + ":";
  char buf[PATH_MAX];
  // realpath follows the link to its end, so the result is canonical; a missing drive or a
  // dangling target gives empty.
  if (!realpath(link.c_str(), buf)) return {};
  return buf;
}

bool SetDrive(char letter, const std::string& hostDir) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return false;
  const std::string link = PrefixDir() + "/dosdevices/" + Lower(letter) + ":";
  std::error_code ec;
  // A relative hostDir resolves against the current directory at call time; the target need not
  // exist.
  fs::path target = fs::absolute(hostDir, ec);
  if (ec) return false;
  // Make the new link beside the old one and rename over it, so the drive never vanishes.
  const std::string tmp = link + ".new";
  ::unlink(tmp.c_str());
  if (symlink(target.lexically_normal().c_str(), tmp.c_str()) != 0) return false;
  // rename replaces the old link in one step, so readers see either the old target or the new one.
  if (std::rename(tmp.c_str(), link.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string HostPath(std::string_view win) {
  // Only the letter and colon are checked here; whether the drive exists is checked only when the
  // exact path is missing.
  if (win.size() < 2 || win[1] != ':' || !std::isalpha(static_cast<unsigned char>(win[0]))) return {};
  const std::string drive = PrefixDir() + "/dosdevices/" + Lower(win[0]) + ":";
  // Split into components; "." stays put and ".." never climbs above the drive's root.
  std::vector<std::string_view> parts;
  std::string_view rest = win.substr(2);
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = rest.size();
    std::string_view c = rest.substr(i, j - i);
    // E.g. "C:\a\..\..\b\.\c" keeps b and c and maps to prefix + "/dosdevices/c:/b/c".
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string exact = drive;
  for (auto c : parts) {
    exact += '/';
    exact += c;
  }
  if (parts.empty() || PathExists(exact)) return exact;
  // A drive that is not there yields empty, but only for a path with components; "X:" alone
  // returns the drive entry's path either way.
  if (!PathExists(drive)) return {};
  // Slow path: walk component by component, matching letter case as Windows would.
  std::string cur = drive;
  size_t k = 0;
  for (; k < parts.size(); ++k) {
    std::string next = cur + '/' + std::string(parts[k]);
    if (PathExists(next)) {
      cur = std::move(next);
      continue;
    }
    std::string found = FindNoCase(cur, parts[k]);
    // From the first component with no match, k stays put and the loop below appends the rest as
    // given.
    if (found.empty()) break;
    cur += '/' + found;
  }
  for (; k < parts.size(); ++k) {
    cur += '/';
    cur += parts[k];
  }
  return cur;
}

std::string WinPath(std::string_view hostPath) {
  if (hostPath.empty()) return {};
  std::error_code ec;
  // weakly_canonical resolves links along the existing part, so s compares with the realpath
  // targets of DriveTarget.
  fs::path p = fs::weakly_canonical(fs::absolute(fs::path(std::string(hostPath)), ec), ec);
  if (ec) return {};
  const std::string s = p.lexically_normal().string();
  char bestLetter = 0;
  size_t bestLen = 0;
  for (char l : DriveLetters()) {
    std::string t = DriveTarget(l);
    if (t.empty()) continue;
    // A "/" target (z:) covers everything with length 0, so any other covering drive beats it; on
    // equal lengths the earlier letter stays, since the comparison is strict.
    const bool covers = (t == "/") || s == t || (s.size() > t.size() && s.compare(0, t.size(), t) == 0 && s[t.size()] == '/');
    const size_t len = (t == "/") ? 0 : t.size();
    if (covers && (bestLetter == 0 || len > bestLen)) {
      bestLetter = l;
      bestLen = len;
    }
  }
  if (!bestLetter) return {};
  std::string rest = s.substr(bestLen);
  std::string out = std::string(1, bestLetter) + ":";
  for (char c : rest) out += (c == '/') ? '\\' : c;
  // E.g. s equal to c:'s target leaves rest empty and gives "C:\"; under z:, "/etc" keeps its
  // slash and gives "Z:\etc".
  if (out.size() == 2) out += '\\';
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string_view Trim(std::string_view s) {
  // Only spaces are trimmed.
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // s[i] must exist. E.g. C3 A9 gives n 2 and cp (3 << 6) | 0x29 = 0xE9, at least 0x80, so 2; E0
  // 80 80 gives cp 0, below 0x800, so 0. The lead-byte ranges already exclude C0, C1 and F5 to FF.
  const unsigned char c = b(i);
  std::size_t n;
  unsigned min;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) n = 2, min = 0x80, cp = c & 0x1Fu;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, min = 0x800, cp = c & 0x0Fu;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, min = 0x10000, cp = c & 0x07u;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    else if (c < 0x80) out += static_cast<char>(c);
    else if (const std::size_t n = Utf8Length(text, i)) {
      // U+0080 to U+009F, two bytes beginning C2: the C1 controls (U+009B starts a command as ESC [ does).
      const auto second = static_cast<unsigned char>(text[i + 1]);
      if (n == 2 && c == 0xC2 && second < 0xA0) out += {'\\', 'u', '0', '0', kHex[second >> 4], kHex[second & 15]};
      else out.append(text.substr(i, n));
      i += n;
      continue;
    } else {
      // A byte starting no valid sequence, e.g. FF or a lone continuation byte, becomes "\xff" and
      // the scan moves on by one.
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
    ++i;
  }
  return out;
}

std::string_view FileNamePart(std::string_view winPath) {
  // Only backslashes split; forward slashes stay inside the name.
  size_t p = winPath.rfind('\\');
  return p == std::string_view::npos ? winPath : winPath.substr(p + 1);
}

std::string_view DirectoryPart(std::string_view winPath) {
  // No backslash gives empty; "C:\x" gives "C:" without its backslash.
  size_t p = winPath.rfind('\\');
  return p == std::string_view::npos ? std::string_view{} : winPath.substr(0, p);
}

}  // namespace qor::host
