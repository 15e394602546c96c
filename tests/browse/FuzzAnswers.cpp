// Fuzz target: the answers another computer sends to a remote browser (drive, directory and
// file lists, pending-file notices and whatever else arrives). The input is a run of texts
// separated by NUL bytes, all from the browsed computer. Whatever they hold, the receiver
// handles each, and no row, drive or directory it shows holds a line break.
#include "browse/ReceiverLoop.h"
#include "host/Environment.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/FuzzDriver.h"
#include "support/TempPrefix.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool HasBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

struct World {
  qor::test::TempPrefix prefix{"fuzz-answers"};
  qor::test::FakeMessenger m;
  qor::shell::WindowRegistry reg{m};
  qor::browse::ReceiverLoop loop{reg, m, [](const std::string&) {}};
  qor::windows::RemoteBrowserModel* remote = nullptr;
  World() {
    reg.NewStatus();
    remote = reg.NewRemote();
    remote->ChooseNode("10.0.0.2");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World* w = [] {
    qor::host::SetProgramName("KELO");
    return new World;
  }();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t from = 0;
  while (from <= bytes.size()) {
    const std::size_t end = std::min(bytes.find('\0', from), bytes.size());
    const std::string text(bytes.substr(from, end - from));
    from = end + 1;
    // Only answers: a request from the other computer would make this one list its own disk.
    const std::string word = text.substr(0, text.find(','));
    if (word == "Drive" || word == "Directory" || word == "DRIVE" || word == "DIRECTORY") continue;
    w->m.Push("10.0.0.2", text);
    w->loop.Tick();
  }
  const auto& r = *w->remote;
  for (const auto& row : r.Rows()) Check(!HasBreak(row.text));
  for (const auto& d : r.Drives()) Check(!HasBreak(d));
  for (const auto& d : r.Directories()) Check(!HasBreak(d));
  Check(!HasBreak(r.PathText()));
  w->m.sent.clear();
  return 0;
}
