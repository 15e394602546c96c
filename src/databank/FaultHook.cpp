#include "databank/FaultHook.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qor::db {
namespace {

struct Hook {
  bool read = false;
  std::string step;
};

Hook& TheHook() {
  static Hook h;
  return h;
}

}  // namespace

void FaultPoint(std::string_view step) {
  Hook& h = TheHook();
  if (!h.read) {
    const char* v = std::getenv("QOR_TEST_FAULT");
    h.step = v ? v : "";
    h.read = true;
  }
  if (!h.step.empty() && h.step == step) ::_exit(86);
}

void ResetFaultHookForTests() { TheHook() = Hook{}; }

}  // namespace qor::db
