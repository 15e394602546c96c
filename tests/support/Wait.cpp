/*
 * Scales the test deadline by an environment variable and polls a condition every 2 ms until it
 * holds or that deadline passes.
 */
#include "support/Wait.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qor::test {

double DeadlineSeconds() {
  double scale = 1;
  if (const char* v = std::getenv("KELO_TEST_DEADLINE_SCALE")) {
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    if (end != v && s > 0) scale = s;
  }
  return kDeadlineSeconds * scale;
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(DeadlineSeconds());
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A last poll after the deadline catches a condition that came true during the final sleep.
  return condition();
}

}  // namespace qor::test
