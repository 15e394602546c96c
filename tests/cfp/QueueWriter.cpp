// cfp_queue_writer PATH WRITER COUNT: appends COUNT entries "WRITER SEQ" to a queue.
#include "cfp/Cfp.h"
#include "host/Environment.h"

#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  qor::host::SetProgramName("QORC");
  const int count = std::stoi(argv[3]);
  for (int i = 1; i <= count; ++i) {
    std::string path = argv[1];
    if (!qor::cfp::WriteEntry(path, std::string(argv[2]) + " " + std::to_string(i))) return 1;
  }
  return 0;
}
