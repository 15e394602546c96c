#include "cluster/ClusterShare.h"

#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "host/Clock.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "host/FileSystem.h"
#include "host/Prefix.h"
#include "keys/ComputerKey.h"
#include "keys/Signing.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace qor::cluster {
namespace {

std::string Join(const std::string& dir, std::string_view name) {
  if (!dir.empty() && dir.back() == '\\') return dir + std::string(name);
  return dir + "\\" + std::string(name);
}

}  // namespace

ClusterShare ClusterShare::Locate() {
  return ClusterShare(std::string(host::Trim(databank::Query(databank::kFileLoc, "QORC Cluster Nodes"))));
}

ClusterShare::ClusterShare(std::string nodesDir) : nodesDir_(std::move(nodesDir)) {
  while (nodesDir_.size() > 3 && nodesDir_.back() == '\\') nodesDir_.pop_back();
}

std::string ClusterShare::Root() const { return std::string(host::DirectoryPart(nodesDir_)); }

std::string ClusterShare::NodePath(std::string_view address) const {
  const std::string name = SafeName(address);
  return valid() && !name.empty() ? Join(nodesDir_, name) : std::string{};
}

std::string ClusterShare::InboxDir(std::string_view address) const {
  const std::string name = host::Upper(SafeName(address));
  return valid() && !name.empty() ? Join(Root(), "Inbox\\" + name) : std::string{};
}

std::string ClusterShare::SpoolDir(std::string_view address) const {
  const std::string name = host::Upper(SafeName(address));
  return valid() && !name.empty() ? Join(Root(), "Spool\\" + name) : std::string{};
}

std::string ClusterShare::JobsDir() const { return valid() ? Join(Root(), "Jobs") : std::string{}; }

bool ClusterShare::IsMember(std::string_view address) const { return NodeKind(address) == host::EntryKind::File; }

host::EntryKind ClusterShare::NodeKind(std::string_view address) const {
  const std::string p = NodePath(address);
  return p.empty() ? host::EntryKind::Missing : host::KindOf(p);
}

namespace {

// The value of one key of a node databank, read afresh (see NodeIsOnline); nullopt when the
// file cannot be read or holds no such key.
std::optional<std::string> NodeValue(const std::string& nodePath, std::string_view wanted) {
  if (nodePath.empty()) return std::nullopt;
  // Another computer wrote it: a link, a FIFO or a huge file must neither stall nor flood us.
  auto file = host::PeerFile::Open(nodePath);
  constexpr std::int64_t kNodeBytes = 64 * 1024;
  const auto text = file.ok() ? file.ReadAll(kNodeBytes) : std::nullopt;
  if (!text) return std::nullopt;
  std::string_view rest(*text), key, value;
  // The first line of the key decides, as for a query.
  while (!rest.empty()) {
    size_t end = rest.find('\r');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    if (!databank::SplitEntry(line, key, value) || !host::EqualsNoCase(key, wanted)) continue;
    return std::string(value);
  }
  return std::nullopt;
}

constexpr std::string_view kBatchesKey = "QORC Batches";
constexpr std::string_view kPublicKeyKey = "Public Key";

}  // namespace

bool ClusterShare::NodeIsOnline(const std::string& nodePath) {
  const auto flag = NodeValue(nodePath, "INTERNAL FLAG");
  return flag && host::Upper(*flag).find("EXISTS") != std::string::npos;
}

bool ClusterShare::ReadsBatches(std::string_view address) const {
  const auto value = NodeValue(NodePath(address), kBatchesKey);
  return value && host::EqualsNoCase(host::Trim(*value), "YES");
}

std::string ClusterShare::PublishedKey(std::string_view address) const {
  const auto value = NodeValue(NodePath(address), kPublicKeyKey);
  const std::string key = value ? std::string(host::Trim(*value)) : std::string{};
  return keys::IsPublicKey(key) ? key : std::string{};
}

std::optional<std::vector<ClusterShare::Node>> ClusterShare::Nodes() const {
  if (!valid()) return std::nullopt;
  // A computer that joined shows at once, not once the network client's listing expired.
  host::RefreshListing(host::HostPath(nodesDir_), "list");
  auto entries = host::List(nodesDir_);
  if (!entries) return std::nullopt;
  std::vector<Node> nodes;
  for (const auto& e : *entries) {
    // Hidden names are node files on their way in; the unspecified address is nobody.
    if (e.isDir || e.hidden || SafeName(e.name) != e.name || e.name == "0.0.0.0") continue;
    nodes.push_back({e.name, NodeIsOnline(Join(nodesDir_, e.name)), e.mtimeSec});
  }
  std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.address < b.address; });
  return nodes;
}

bool ClusterShare::MarkNode(std::string_view address, bool online, bool readsBatches) const {
  const std::string p = NodePath(address);
  if (p.empty()) return false;
  // `qor init` makes the nodes folder; one missing now is a share that is not mounted.
  if (!Reachable()) return false;
  std::string tds = host::Exists(p) ? databank::Query(p, "TDS") : std::string{};
  if (tds.empty() || online) {
    const auto now = host::Now();
    tds = host::TimeText(now) + " " + host::DateText(now);
  }
  // The same two marker lines the databank store writes when it creates a databank, and what
  // the console reads; older readers pass over the keys they do not know.
  const std::string key = keys::ComputerKey::OwnPublicKey();
  const std::string body = std::string("INTERNAL FLAG = ") + (online ? "EXISTS!" : "DELETED!") +
                           "\r\nTDS = " + tds + "\r\n" +
                           (readsBatches ? std::string(kBatchesKey) + " = YES\r\n" : std::string{}) +
                           (key.empty() ? std::string{} : std::string(kPublicKeyKey) + " = " + key + "\r\n");
  return host::WriteAtomic(p, body, true);
}

bool ClusterShare::EnsureComputerFolders(std::string_view address) const {
  const std::string in = InboxDir(address), spool = SpoolDir(address);
  if (in.empty() || spool.empty()) return false;
  if (!Reachable()) return false;
  bool ok = true;
  for (const auto& d : {in, spool})
    if (!host::IsDirectory(d) && !host::MakeDirectories(d)) ok = false;
  return ok;
}

std::string ClusterShare::SafeName(std::string_view address) {
  std::string_view a = host::Trim(address);
  if (a.empty() || a == "." || a == ".." || a.front() == '.') return {};
  for (unsigned char c : a) {
    if (c < 0x20 || c == 0x7f) return {};
    if (std::string_view("\\/:*?\"<>|=").find(static_cast<char>(c)) != std::string_view::npos) return {};
  }
  return std::string(a);
}

std::string ClusterShare::UniqueName() {
  static std::mutex m;
  static long long last = 0;
  static unsigned counter = 0;
  long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
  std::lock_guard lock(m);
  // Names of one process keep their order even if the wall clock steps back.
  if (ns <= last) ns = last + 1;
  last = ns;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%020lld-%07d-%06u", ns, static_cast<int>(::getpid()), counter++ % 1000000u);
  return buf;
}

std::vector<std::string> ClusterShare::Pending(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> out;
  // Jobs and records another computer just made would show only after the network client's
  // listing of the folder expired.
  host::RefreshListing(host::HostPath(dir), "list");
  auto list = host::List(dir);
  if (!list) return out;
  for (const auto& e : *list) {
    if (e.isDir || e.hidden) continue;
    if (e.name.size() < suffix.size() ||
        !host::EqualsNoCase(std::string_view(e.name).substr(e.name.size() - suffix.size()), suffix))
      continue;
    out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qor::cluster
