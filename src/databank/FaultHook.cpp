#include "databank/FaultHook.h"

#include "databank/Store.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qor::databank {
namespace {

Store::FaultHook& TheHook() { return Store::Get().fault; }

}  // namespace

void FaultPoint(std::string_view step) {
  // Companions call this too, outside any store operation: take the (recursive) lock.
  StoreGuard guard;
  Store::FaultHook& h = TheHook();
  if (!h.read) {
    const char* v = std::getenv("QOR_TEST_FAULT");
    h.step = v ? v : "";
    h.read = true;
  }
  if (!h.step.empty() && h.step == step) ::_exit(86);
}


}  // namespace qor::databank
