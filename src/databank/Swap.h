#pragma once
// Whole-file rewrites of a databank and their swap files.
//
// A rewrite happens under the writers' lock (WriteLock.h). It writes the new content into the
// swap file, which lies on the databank's own file system (in the temporary folder when that
// is on the same one, else hidden beside the databank), flushes it to the disk and renames it
// over the databank. Readers therefore see the old or the new databank whole, and a program
// killed at any step leaves one of the two; what it leaves besides is at most a stale swap
// file holding a new content that never took effect, which the next writer deletes. Nothing
// is ever copied back from a swap file, so no removed entry or older value can return.
//
// The swap file is itself locked (flock) while it is written: two databanks of equal folder
// and file name share a swap path in the temporary folder, and an unlocked swap file is known
// to be left over by a program that is gone.
#include "host/Result.h"

#include <functional>
#include <string>
#include <string_view>

namespace qor::databank {

class WriteLock;

// Swap path as the log names it: temporary directory + "\DSP." + folder word + "." + file
// name on disk + ".TMP" (the file name empty when the databank does not exist).
std::string SwapPathFor(const std::string& name, const std::string& path);

// Seconds to wait for another program's lock before giving up (7; tests shorten it).
double SwapTimeoutSeconds();

// Waits for a lock with the log lines of a swap conflict: "Waiting..." at once and then once a
// second, and the time-out. try_lock() true: taken.
bool WaitForLock(const std::string& swapPath, const std::function<bool()>& tryLock);

// Deletes a swap file of this databank that its writer left behind (the lock is held).
void RemoveStaleSwap(const WriteLock& lock, const std::string& name, const std::string& path);

struct RewriteNumbers {
  int newFile = 0;   // file number of the new databank file written
  int swapFile = 0;  // file number of the old one read
};

// Rewrites the locked databank: every line for which drop(line) is false, each followed by
// CR LF, then `extra` (whole lines). On failure the databank is as it was.
host::Result Rewrite(WriteLock& lock, const std::string& name, const std::string& path,
                     const std::function<bool(std::string_view)>& drop, std::string_view extra,
                     RewriteNumbers& numbers);

}  // namespace qor::databank
