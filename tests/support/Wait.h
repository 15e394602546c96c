#pragma once
// Waiting on a condition with a deadline, never on a bare sleep.
#include <functional>

namespace qor::test {

// The one deadline of the tests, in seconds: long enough for a loaded two-core machine, and
// multiplied by $KELO_TEST_DEADLINE_SCALE (a positive number, default 1) on slower ones. A
// wait that reaches it has found a fault, not a slow machine.
inline constexpr double kDeadlineSeconds = 30;
double DeadlineSeconds();

// Polls condition, sleeping a little between polls, until it holds or the deadline passes;
// returns whether it held.
bool WaitUntil(const std::function<bool()>& condition);

}  // namespace qor::test
