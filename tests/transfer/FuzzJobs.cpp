// Fuzz target: what another computer's transfer service leaves for this one. A spool job that
// reads as a job writes back as the same job (its result on one line), a job record and a
// copy's checkpoint as the same, and any message file parses into requests that describe
// themselves without failing.
#include "support/FuzzDriver.h"
#include "transfer/BlockCopy.h"
#include "transfer/JobRecord.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferRequest.h"

#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qor::transfer;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (const auto job = SpoolJob::Parse(bytes)) {
    const auto again = SpoolJob::Parse(job->Serialize());
    Check(again.has_value());
    std::string result = job->result;
    for (char& c : result)
      if (c == '\r' || c == '\n') c = ' ';
    Check(again->action == job->action && again->from == job->from && again->fromPath == job->fromPath &&
          again->toPath == job->toPath && again->result == result);
  }
  // A job record read back writes back the same.
  if (const auto rec = JobRecord::Parse(bytes)) {
    const auto again = JobRecord::Parse(rec->Serialize());
    Check(again.has_value() && again->Serialize() == rec->Serialize());
  }
  // So does a copy's checkpoint, which lies in the share too.
  if (const auto cp = Checkpoint::Parse(bytes)) {
    const auto again = Checkpoint::Parse(cp->Serialize());
    Check(again.has_value() && again->hashes == cp->hashes && again->size == cp->size);
  }
  for (const auto& r : TransferRequest::ParseMessageFile(bytes)) Check(!r.Describe().empty());
  (void)TransferRequest::Parse(bytes).Describe();
  return 0;
}
