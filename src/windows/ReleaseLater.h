#pragma once
// Letting go of a big structure, such as the rows of a listing of a hundred thousand files,
// frees one block after another for tens of milliseconds; on the thread that runs a window,
// the window stood still meanwhile. ReleaseLater hands the structure to a thread of its own
// that destroys it there. What is handed over must own everything it refers to, and its
// destruction must touch nothing that others use. Whatever is still queued when the program
// ends is destroyed before it ends.
#include <memory>
#include <type_traits>
#include <utility>

namespace qor::windows {

void ReleaseOnItsOwnThread(std::shared_ptr<void> thing);

template <class T>
void ReleaseLater(T&& value) {
  ReleaseOnItsOwnThread(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
}

}  // namespace qor::windows
