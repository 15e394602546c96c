// A stand-in for the family's maintenance program: it records its arguments (to the host file
// named by FAKE_MENDER_ARGS), registers, shrinks STATUS by removing its "Padding" entry and
// unregisters again.
#include "databank/Databank.h"
#include "host/Environment.h"
#include "status/Status.h"

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
  using namespace qor;
  host::SetProgramName("MENDER");
  if (const char* record = std::getenv("FAKE_MENDER_ARGS")) {
    std::ofstream out(record);
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  status::RegisterApp(status::kMender);
  (void)databank::Set(status::StatusPath(), "Padding", "");
  status::UnregisterApp(status::kMender);
  return 0;
}
