#pragma once
// Reading what a test's programs wrote.
#include <string>

namespace qor::test {

// A whole host file, "" when missing (logs and files other processes write).
std::string ReadHostFile(const std::string& path);
// Fills a host folder with n small files, "file000001.txt" and on, each holding 8 bytes.
void MakeNumberedFiles(const std::string& hostDir, int n);

}  // namespace qor::test
