#pragma once
// Environment variables, the program directory of a family program and the running executable.
#include <string>
#include <string_view>

namespace qor::host {

// An environment variable's value; a value that is an absolute host path is given as the
// Windows path it maps to. Empty when unset.
std::string Env(std::string_view name);

// Names the running family program (KELO, QORC, OSKA, MENDER, QOR); decides ProgramDir().
void SetProgramName(std::string_view appName);
const std::string& ProgramName();

// Windows path of this program's directory, without trailing backslash: C:\QOR\<name>, or
// $QOR_PROGRAM_DIR when set. Created on first use.
std::string ProgramDir();
// The program directory that family program appName uses on this computer.
std::string ProgramDirOf(std::string_view appName);

// Host path of the running executable; empty when the system does not say.
std::string ExecutableHostPath();
// Host directory of the running executable; family executables are installed side by side.
std::string ExecutableHostDir();
// The host's name, "localhost" when it has none: the usual address of a computer that was
// given none.
std::string HostName();
// Host path of the family executable named like exeName (without ".EXE", any letter case)
// beside the running one; empty when there is none.
std::string FamilyExecutable(std::string_view exeName);

}  // namespace qor::host
