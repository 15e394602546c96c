#pragma once
// Waiting helpers shared by the STATUS module's files (not part of its public interface).
#include <string>

namespace qor::status {

// The Mender time-out in seconds: kMenderWaitSeconds, or QOR_MENDER_WAIT_SECONDS when set.
double MenderWaitSeconds();
// Lets window events run for about one second, or until the monotonic deadline.
void WaitASecond(double deadline);
// EnsureAppRunning with a monotonic deadline; false when the deadline passed first.
bool EnsureAppRunningUntil(const std::string& app, int windowState, double deadline);

}  // namespace qor::status
