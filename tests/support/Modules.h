#pragma once
// The one reset every test fixture uses: each module's state object back to how a fresh
// process finds it (the databank store, interface files, STATUS, messaging, the stop request
// of the run loop). A user interface installed for the STATUS size check stays installed; its
// fixture removes it.
namespace qor::test {

void ResetModules();

}  // namespace qor::test
