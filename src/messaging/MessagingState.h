#pragma once
// Everything the messaging layer keeps in memory between calls, in one object: the messaging
// directory as last read from FileLoc and the sender of the message received last.
//
// Owner: the messaging module. There is one per process, made on first use and kept until the
// process ends; nothing outside src/messaging reaches into it. messaging::ResetForTests() calls
// Reset().
//
// Threads: the module may be used from any thread. Its state is reached only through Get(),
// with a MessagingState::Guard held (asserted in debug builds), for a state access only, never
// across a file operation. "The last source" is one per process, as the receiver loop that
// reads it is one: a second thread that receives messages would see the other's senders.
#include "host/ModuleLock.h"

#include <string>
#include <string_view>

namespace qor::messaging {

class MessagingState {
 public:
  struct Guard : host::ModuleLock::Guard {
    Guard() : host::ModuleLock::Guard(Lock()) {}
  };
  // The calling thread must hold a Guard.
  static MessagingState& Get();

  // The messaging directory; keeps its trailing backslash once the first message was sent.
  std::string oskaDirectory;
  std::string lastSource;  // "" before the first message

  void Reset() { *this = MessagingState(); }

 private:
  static host::ModuleLock& Lock();
};

namespace detail {

// A text that ends up inside one line of an interface file must not hold a line end: a CR
// or LF there would start a directive or command of the sender's choosing.
bool IsOneLine(std::string_view text);

}  // namespace detail

}  // namespace qor::messaging
