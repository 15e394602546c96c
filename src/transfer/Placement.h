#pragma once
// Where and under which name a file lands on this computer. An existing target is replaced,
// kept beside (a free "name (2).ext") or left alone, as the request's IfExists says; a request
// that cannot say replaces it, as the family's peers expect.
//
// Threads: any; the moves are the file system's.
#include "transfer/JobTracker.h"

#include <string>

namespace qor::transfer {

// Whether an IfExists value is one a service knows (empty: the asker could not say).
bool KnownIfExists(const std::string& v);

// "name (n).ext" beside path (a Windows path): the free names KeepBoth tries.
std::string NumberedName(const std::string& path, int n);

// Why a file cannot go to the target `to` of this computer, known before any data: no such
// drive, a missing folder, a folder in its place, or under Skip a file there already (then
// skipped is set). Empty when nothing stands in the way yet.
std::string TargetProblem(const std::string& to, const std::string& ifExists, bool* skipped);

// Moves fromHost (a file on the target's file system) to the target as ifExists says; the
// Windows path it took, empty when skipped or failed (then the tracker has told why).
std::string Place(const std::string& fromHost, const std::string& to, const std::string& ifExists,
                  const std::string& what, JobTracker& track);

}  // namespace qor::transfer
