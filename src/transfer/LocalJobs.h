#pragma once
// The jobs a service carries out on its own computer alone: a copy from one of its files to
// another, and a delete.
//
// Threads: the service's one.
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "transfer/JobTracker.h"
#include "transfer/TransferContext.h"

#include <optional>
#include <string>

namespace qor::transfer {

// Why a file of this computer cannot be the source of a copy; empty when it can (as far as a
// look without opening it tells).
std::string SourceProblem(const std::string& from, const std::optional<host::FileInfo>& src);
// The source of a copy, opened without waiting on a named pipe that took its place meanwhile.
std::optional<host::PeerFile> OpenSource(const std::string& from, std::string& problem);

bool CopyHere(const TransferContext& context, JobTracker& track, const std::string& from, const std::string& to,
              const std::string& what);
bool DeleteHere(JobTracker& track, const std::string& path, const std::string& what);

}  // namespace qor::transfer
