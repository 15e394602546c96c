/*
 * Keeps a single function-local StoreState, made on the first call.
 */
#include "databank/StoreState.h"

namespace qor::db {

StoreState& StoreState::Get() {
  static StoreState state;
  return state;
}

}  // namespace qor::db
