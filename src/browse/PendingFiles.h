#pragma once
// Announcing a file that is on its way to a computer: listed in every status window here and,
// for another computer, sent to it so that its status windows list it too.
#include "browse/Messenger.h"
#include "browse/WindowSet.h"

#include <optional>
#include <string>

namespace qor::browse {

// Both texts are trimmed of blanks; an empty one announces nothing. The request that sends the
// file, when given, stays with the entry here (the notice to the other computer names only the
// path).
void AnnouncePendingFile(WindowSet& windows, Messenger& messenger, std::string computer, std::string path,
                         const std::optional<TransferAsk>& ask = std::nullopt);

}  // namespace qor::browse
