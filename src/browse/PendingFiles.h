#pragma once
// Announcing a file that is on its way to a computer: listed in every status window here and,
// for another computer, sent to it so that its status windows list it too.
#include "browse/Messenger.h"
#include "browse/WindowSet.h"

#include <string>

namespace qor::browse {

// Both texts are trimmed of blanks; an empty one announces nothing.
void AnnouncePendingFile(WindowSet& windows, Messenger& messenger, std::string computer, std::string path);

}  // namespace qor::browse
