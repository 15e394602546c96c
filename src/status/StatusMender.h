#pragma once
// Mender: repairs an overgrown STATUS databank. Under the databank store's swap lock it keeps,
// for each key, the entry that a read finds today (the first one), and drops blank lines,
// lines that are no entry, entries without a value and every later duplicate of a key.
#include <string>

namespace qor::status {

struct MendResult {
  bool done = false;  // false: the databank was missing or could not be rewritten
  long long linesBefore = 0;
  long long linesKept = 0;
  long long bytesBefore = 0;
  long long bytesAfter = 0;
  std::string problem;  // why it was not done
};

class StatusMender {
 public:
  // The STATUS databank's path: FileLoc "STATUS", else the temporary directory + "\STATUS".
  static std::string StatusPathFromFileLoc();
  // Writes Mender's STATUS keys as any family program's registration does; running = "Yes"/"No".
  static void MarkRunning(const std::string& statusPath, bool running);
  static MendResult Mend(const std::string& statusPath);
};

}  // namespace qor::status
