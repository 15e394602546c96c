#pragma once
// Shows a file that an organizer row refers to in a browser window: a file of this computer in
// the first local browser used here ("For user:" reads Local), a file elsewhere in the first
// remote browser browsing its computer. The browser is restored, shows the file's directory
// with the file's rows selected, and asks for the focus.
#include "organizer/OrganizerModel.h"
#include "shell/WindowRegistry.h"

namespace qor::shell {

// False when no suitable browser is open: nothing happens then.
bool GoToFile(WindowRegistry& windows, browse::Messenger& messenger, const organizer::FilePlace& place);

}  // namespace qor::shell
