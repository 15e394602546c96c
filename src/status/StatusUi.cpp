/*
 * Stores the installed user interface in the module state under its lock, and falls back to a
 * shared stderr writer when none is installed.
 */
#include "status/StatusUi.h"

#include "status/StatusState.h"

#include <iostream>

namespace qor::status {
namespace {
class StderrUi : public StatusUi {
 public:
  void ShowWarning(const std::string& title, const std::string& text) override {
    std::cerr << title << ": " << text << "\n";
  }
};
StderrUi g_stderrUi;  // stateless
}  // namespace

void SetStatusUi(StatusUi* ui) {
  StatusState::Guard guard;
  StatusState::Get().ui = ui;
}

StatusUi& CurrentStatusUi() {
  StatusState::Guard guard;
  StatusUi* ui = StatusState::Get().ui;
  // The reference is used after the guard is released, so its owner must keep an installed
  // interface alive.
  return ui ? *ui : g_stderrUi;
}
}  // namespace qor::status
