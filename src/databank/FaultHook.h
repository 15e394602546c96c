#pragma once
// Test-only crash points: when QOR_TEST_FAULT names a step, the process ends at once at that
// step (no clean-up, as if killed), so tests can check what the next writer recovers.
#include <string_view>

namespace qor::databank {

void FaultPoint(std::string_view step);

}  // namespace qor::databank
