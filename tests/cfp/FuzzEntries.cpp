// Fuzz target: the queue-entry reader. Whatever a queue holds, taking its entries one at a
// time (read the top, then remove it) gives what one batch gives, ends, and empties it.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "support/FuzzDriver.h"
#include "support/TempPrefix.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qor::test::TempPrefix* computer = [] {
    qor::host::SetProgramName("KELO");
    return new qor::test::TempPrefix("fuzz-entries");
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string queue = "C:\\q.POF";
  computer->Write(queue, bytes);
  std::vector<std::string> oneByOne;
  int headers = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at)
    if (bytes.compare(at, 3, "---") == 0 && (at == 0 || bytes[at - 1] == '\r' || bytes[at - 1] == '\n')) ++headers;
  while (!computer->Read(queue).empty()) {
    Check(static_cast<int>(oneByOne.size()) <= headers + 1);  // every removal takes an entry
    std::string p = queue;
    oneByOne.push_back(qor::cfp::ReadTopEntry(p));
    qor::cfp::DeleteTopEntry(queue);
  }
  computer->Write(queue, bytes);
  std::string p = queue;
  const std::vector<std::string> batch = qor::cfp::TakeEntries(p, 1u << 20);
  Check(computer->Read(queue).empty());
  Check(batch == oneByOne || (bytes.empty() && batch.size() <= 1));
  return 0;
}
