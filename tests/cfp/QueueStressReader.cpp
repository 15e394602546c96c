// cfp_queue_stress_reader PATH OUT_HOST_FILE: the owner of a queue, reading its top entry,
// recording it, and only then removing it, until the queue is empty. Each record is
// "<<" + body + ">>\n"; a record cut short by a kill lacks its closing ">>".
#include "cfp/Cfp.h"
#include "host/Environment.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qor::host::SetProgramName("KELO");
  const int out = ::open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) return 2;
  for (;;) {
    std::string path = argv[1];
    const std::string body = qor::cfp::ReadTopEntry(path);
    if (body.empty()) return 0;
    const std::string record = "<<" + body + ">>\n";
    if (::write(out, record.data(), record.size()) != static_cast<ssize_t>(record.size())) return 3;
    qor::cfp::DeleteTopEntry(path);
  }
}
