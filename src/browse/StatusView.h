#pragma once
// A status window's pending-file list and computer list, as other windows reach them.
#include <string>
#include <vector>

namespace qor::browse {

class StatusView {
 public:
  virtual ~StatusView() = default;
  virtual void AddPending(const std::string& url) = 0;
  virtual const std::vector<std::string>& Pending() const = 0;
  virtual const std::vector<std::string>& Nodes() const = 0;
};

}  // namespace qor::browse
