/*
 * Resets each module's test state in a fixed order: databank, interface files, STATUS, messaging,
 * then the run loop's stop request.
 */
#include "support/Modules.h"

#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/ServiceLoop.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

namespace qor::test {

void ResetModules() {
  databank::ResetForTests();
  cfp::ResetForTests();
  status::ResetForTests();
  messaging::ResetForTests();
  host::ServiceLoop::ResetStop();
}

}  // namespace qor::test
