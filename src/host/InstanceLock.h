#pragma once
// One running instance of a program per computer. Two consoles or two transfer services on one
// computer would take the same items and, when either stopped, mark the computer offline or
// unregister the program while the other still runs. The lock is an flock on a file in the
// program's directory: the system drops it with the process, however that ends.
#include <optional>
#include <string>

namespace qor::host {

class InstanceLock {
 public:
  // Takes the lock of program appName (its program directory, file appName + ".lock") without
  // waiting; nullopt when another process holds it or the file cannot be opened.
  static std::optional<InstanceLock> Take(const std::string& appName);
  // True when another process holds the lock of appName now.
  static bool HeldElsewhere(const std::string& appName);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace qor::host
