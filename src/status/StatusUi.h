#pragma once
// What the STATUS module needs from a user interface: the size-check message box and a way to
// let pending window events run while it waits. The GUI installs its own; without one the
// message goes to stderr and waiting processes nothing.
#include <string>

namespace qor::status {

class StatusUi {
 public:
  virtual ~StatusUi() = default;
  // A modal message box with a warning icon and an OK button; returns once dismissed.
  virtual void ShowWarning(const std::string& title, const std::string& text) = 0;
  // Lets pending window events (timers included) run; called repeatedly while waiting.
  virtual void ProcessEvents() {}
  // Called each time the size check, waiting for Mender's repair, has looked at STATUS again.
  virtual void StatusChecked() {}
};

// Installs the user interface (nullptr: back to stderr). The caller keeps ownership.
void SetStatusUi(StatusUi* ui);
StatusUi& CurrentStatusUi();

}  // namespace qor::status
