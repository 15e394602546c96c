/*
 * Holds what the service's parts share and checks the paths that peers name. The constructor reads
 * two settings from the environment and locates the share once. Locate, run at the service's
 * start, reads this computer's id, locates the share again and rebuilds the job records over it.
 */
#include "transfer/TransferContext.h"

#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

#include <algorithm>
#include <cstdlib>

namespace qor::transfer {

TransferContext::TransferContext(const cfp::CompanionLog& l)
    : log(l), share(cluster::ClusterShare::Locate()), records(share) {
  // Any value other than "0" keeps verification on, and an unset variable keeps the default true.
  if (const char* v = std::getenv("QOR_TRANSFER_VERIFY")) verify = std::string(v) != "0";
  // atoi gives 0 for text that is no number, and a negative value is raised to 0.
  if (const char* v = std::getenv("QOR_TEST_TRANSFER_PACE_MS")) paceMs = std::max(0, std::atoi(v));
}

void TransferContext::Locate() {
  localId = std::string(host::Trim(status::LocalId()));
  share = cluster::ClusterShare::Locate();
  records = JobRecords(share);
}

bool TransferContext::IsHere(const std::string& computer) const {
  // localId stays empty until Locate sets it, and until then only messaging's own test can answer
  // true.
  return messaging::IsThisComputer(computer) || (!localId.empty() && host::EqualsNoCase(host::Trim(computer), localId));
}

std::string TransferContext::PeerPathProblem(const std::string& path) const {
  if (host::HostPath(path).empty()) return "no such drive: " + path;
  const std::string root = share.valid() ? share.Root() : std::string{};
  // The checks run in this order and the first one that fails is the answer. A path below the
  // share's root is refused when a link lies between the two.
  if (!root.empty() && host::IsBelow(root, path) && !host::NoLinkBelow(root, path))
    return "passes through a link in the cluster share: " + path;
  // Checked before anything about the path is looked at or answered (whether a file is there,
  // a folder missing): otherwise a peer could ask about any file of the host.
  if (!host::ResolvesInsideADrive(path)) return "lies outside this computer's drives, or reaches them through a link: " + path;
  return {};
}

void TransferContext::SetAside(const std::string& path, const std::string& problem) const {
  if (host::SetAside(path)) log.Write("Set aside " + path + ": it " + problem);
  else log.Write("Could not set aside " + path + " (it " + problem + ")");
}

std::string BytesOf(std::int64_t n) { return std::to_string(n) + " bytes"; }

std::optional<Checkpoint> ReadCheckpoint(const std::string& winPath, const std::string& root) {
  host::PeerFile f = host::PeerFile::Open(winPath, root);
  if (!f.ok()) return std::nullopt;
  const auto text = f.ReadAll(host::kMaxPeerItemBytes);
  return text ? Checkpoint::Parse(*text) : std::nullopt;
}

}  // namespace qor::transfer
