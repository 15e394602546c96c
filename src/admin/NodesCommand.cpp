#include "admin/Commands.h"
#include "admin/Json.h"

#include "cluster/ClusterShare.h"
#include "host/Clock.h"
#include "host/Prefix.h"
#include "status/Status.h"

#include <algorithm>
#include <iostream>

namespace qor::admin {

// qor nodes [--json]
int RunNodes(const Invocation& inv) {
  bool json = false;
  if (const int exit = ListingOptions(inv, "usage: qor nodes [--json]",
                                      "  The computers of the cluster, one per line: address, online or offline, and since\n"
                                      "  when (the family's date and time). A computer is online while its console runs.\n"
                                      "  --json prints one array of {\"computer\", \"online\", \"since\", \"since_epoch\", \"this\"}.\n",
                                      json);
      exit >= 0)
    return exit;
  const cluster::ClusterShare share = cluster::ClusterShare::Locate();
  if (!share.valid()) {
    std::cerr << "qor: nodes: FileLoc names no cluster nodes folder (\"QORC Cluster Nodes\"); "
                 "run 'qor init --cluster SHAREDIR'\n";
    return 1;
  }
  const auto nodes = share.Nodes();
  if (!nodes) {
    std::cerr << "qor: nodes: cannot read the cluster nodes folder " << share.NodesDir() << " ("
              << host::HostPath(share.NodesDir()) << "); is the share mounted?\n";
    return 1;
  }
  const std::string self = status::LocalId();
  if (json) {
    std::cout << "[";
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      const auto& n = (*nodes)[i];
      std::cout << (i ? ",\n " : "\n ") << "{\"computer\": " << JsonString(n.address)
                << ", \"online\": " << (n.online ? "true" : "false")
                << ", \"since\": " << (n.sinceSec > 0 ? JsonString(DateTimeText(n.sinceSec)) : "null")
                << ", \"since_epoch\": " << (n.sinceSec > 0 ? std::to_string(n.sinceSec) : "null")
                << ", \"this\": " << (host::EqualsNoCase(n.address, self) ? "true" : "false") << "}";
    }
    std::cout << (nodes->empty() ? "]\n" : "\n]\n");
    return 0;
  }
  std::size_t width = 0;
  for (const auto& n : *nodes) width = std::max(width, n.address.size());
  for (const auto& n : *nodes) {
    std::string line = n.address + std::string(width - n.address.size() + 2, ' ') + (n.online ? "online " : "offline");
    if (n.sinceSec > 0) line += "  since " + DateTimeText(n.sinceSec);
    if (host::EqualsNoCase(n.address, self)) line += "  (this computer)";
    std::cout << line << "\n";
  }
  return 0;
}

}  // namespace qor::admin
