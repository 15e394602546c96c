#pragma once
// Inside the interface-file module: lets a test act while DeleteTopEntry rewrites a queue.
#include <functional>
#include <string>

namespace qor::cfp {

// Called with the queue's host path once the rest of the queue is safe in the swap file and
// before the swap file takes the queue's place (nullptr: none).
void SetRewriteHookForTests(std::function<void(const std::string& hostPath)> hook);

}  // namespace qor::cfp
