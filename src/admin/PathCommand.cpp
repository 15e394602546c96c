/*
 * Implements qor path WINPATH: it prints what host::HostPath maps the argument to, or exits with 1
 * when the mapping is empty.
 */
#include "admin/Commands.h"

#include "host/Prefix.h"

#include <iostream>

namespace qor::admin {

int RunPath(const Invocation& inv) {
  if (inv.args.size() != 2) return UsageError("usage: qor path WINPATH");
  const std::string p = host::HostPath(inv.args[1]);
  if (p.empty()) {
    std::cerr << "qor: " << inv.args[1] << " names no drive of this computer\n";
    return 1;
  }
  std::cout << p << "\n";
  return 0;
}

}  // namespace qor::admin
