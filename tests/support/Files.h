#pragma once
// Reading what a test's programs wrote.
#include <string>

namespace qor::test {

// A whole host file, "" when missing (logs and files other processes write).
std::string ReadHostFile(const std::string& path);

}  // namespace qor::test
