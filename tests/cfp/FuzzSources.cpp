// Fuzz target: the source splitter, which reads the sender of every console text. Whatever the
// entry, the sender it names comes from the entry's first line and the text from the entry;
// an entry without a source line is the text itself, from this computer.
#include "cfp/Cfp.h"
#include "support/FuzzDriver.h"

#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string here = "10.0.0.1";
  const auto s = qor::cfp::SplitSource(bytes, here);
  const std::string firstLine = bytes.substr(0, bytes.find("\r\n"));
  if (s.Source == here && s.Text == bytes) return 0;  // no source line
  Check(s.Source == "0.0.0.0" || firstLine.find(s.Source) != std::string::npos);
  Check(s.Text.empty() || bytes.find(s.Text, firstLine.size()) != std::string::npos);
  // What AddSource writes for a plain sender splits back into that sender.
  std::string source = "B";
  const std::string text = "User: " + s.Text;
  const auto back = qor::cfp::SplitSource(qor::cfp::AddSource(source, text, here), here);
  Check(back.Source == "B");
  return 0;
}
