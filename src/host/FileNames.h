#pragma once
// Whether a text can be the name of a file or folder that every computer of the cluster can
// hold and every window can show. Names travel as Windows paths and are compared without
// regard to letter case, requests trim their values of blanks, and the browsers hide names
// that begin with a dot: a name that any of these would change or hide is refused before it
// is made.
#include <string>
#include <string_view>

namespace qor::host {

// Why name cannot be given to a new file or folder; empty when it can. The reason is a plain
// phrase that reads after the name ("\"a:b\" " + reason).
std::string NameProblem(std::string_view name);

// Why a Windows path cannot name a new file or folder: a drive and a folder, then a name that
// NameProblem accepts. Empty when it can.
std::string NewPathProblem(std::string_view winPath);

}  // namespace qor::host
