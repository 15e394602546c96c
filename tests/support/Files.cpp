#include "support/Files.h"

#include <fstream>
#include <sstream>

namespace qor::test {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qor::test
