#include "host/ChangeWatcher.h"

#include "host/FileSystem.h"
#include "host/Prefix.h"
#include "host/ServiceLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace qor::host {
namespace {

// A stop request that lands between the check and the wait is noticed after a slice at most.
constexpr int kSliceMs = 200;

}  // namespace

ChangeWatcher::ChangeWatcher() {
#ifdef __linux__
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#endif
}

ChangeWatcher::~ChangeWatcher() {
#ifdef __linux__
  if (fd_ >= 0) ::close(fd_);
#endif
}

ChangeWatcher::Dir* ChangeWatcher::AddWatch(const std::string& dir, unsigned mask) {
#ifdef __linux__
  if (fd_ < 0) {
    missed_ = true;
    return nullptr;
  }
  // The folder itself moved or removed: its watch no longer sees what the program reads.
  const int wd = ::inotify_add_watch(fd_, dir.c_str(), mask | IN_MOVE_SELF | IN_DELETE_SELF | IN_MASK_ADD);
  if (wd < 0) {
    missed_ = true;
    return nullptr;
  }
  if (!IsLocalFileSystem(dir)) remote_ = true;
  auto d = std::find_if(dirs_.begin(), dirs_.end(), [&](const Dir& x) { return x.wd == wd; });
  if (d == dirs_.end()) d = dirs_.insert(dirs_.end(), Dir{wd, dir, {}});
  return &*d;
#else
  (void)dir;
  (void)mask;
  return nullptr;
#endif
}

bool ChangeWatcher::WatchFile(const std::string& hostPath) {
#ifdef __linux__
  const auto slash = hostPath.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == hostPath.size()) {
    missed_ = true;
    return false;
  }
  if (Watching(hostPath)) return true;
  // Written in place (an append), replaced by a rename, or made anew.
  Dir* d = AddWatch(slash == 0 ? "/" : hostPath.substr(0, slash), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
  if (!d) return false;
  d->names.push_back(hostPath.substr(slash + 1));
  files_.push_back(hostPath);
  return true;
#else
  (void)hostPath;
  missed_ = true;
  return false;
#endif
}

bool ChangeWatcher::WatchFolder(const std::string& hostDir) {
#ifdef __linux__
  // Only complete entries count: one written and closed, or one moved in under its name.
  Dir* d = AddWatch(hostDir, IN_CLOSE_WRITE | IN_MOVED_TO);
  if (!d) return false;
  d->anyEntry = true;
  return true;
#else
  (void)hostDir;
  missed_ = true;
  return false;
#endif
}

bool ChangeWatcher::SeesEveryChange() const { return Descriptor() >= 0 && !missed_ && !remote_; }

bool ChangeWatcher::Watching(const std::string& hostPath) const {
  return std::find(files_.begin(), files_.end(), hostPath) != files_.end();
}

int ChangeWatcher::Descriptor() const { return dirs_.empty() ? -1 : fd_; }

bool ChangeWatcher::Drain() {
  bool hit = false;
#ifdef __linux__
  if (fd_ < 0) return false;
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        hit = true;  // changes were lost: any of them may have been ours
        MarkAllChanged();
        continue;
      }
      auto d = std::find_if(dirs_.begin(), dirs_.end(), [&](const Dir& x) { return x.wd == e->wd; });
      if (d == dirs_.end()) continue;
      if (e->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
        missed_ = true;
        hit = true;
        MarkAllChanged();
        continue;
      }
      if (e->mask & IN_IGNORED) {
        MarkAllChanged();
        // The folder went: polling alone from here on, as without a watcher.
        missed_ = true;
        for (const auto& name : d->names) files_.erase(std::remove(files_.begin(), files_.end(), d->path + "/" + name), files_.end());
        dirs_.erase(d);
        hit = true;
        continue;
      }
      if (e->len == 0) continue;
      const std::string_view name(e->name);
      // A hidden entry is one on its way in, written under a temporary name: it counts once
      // it is moved in under its own.
      if (d->anyEntry && name[0] != '.' && (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) {
        hit = true;
        MarkChanged(d->path);
      }
      for (const auto& want : d->names) {
        if (!EqualsNoCase(name, want)) continue;
        hit = true;
        MarkChanged(d->path + "/" + want);
      }
    }
  }
#endif
  return hit;
}

void ChangeWatcher::MarkChanged(const std::string& hostPath) {
  if (std::find(changed_.begin(), changed_.end(), hostPath) == changed_.end()) changed_.push_back(hostPath);
}

void ChangeWatcher::MarkAllChanged() {
  for (const auto& f : files_) MarkChanged(f);
  for (const auto& d : dirs_)
    if (d.anyEntry) MarkChanged(d.path);
}

bool ChangeWatcher::TakeChange(const std::string& hostPath) {
  const auto it = std::find(changed_.begin(), changed_.end(), hostPath);
  if (it == changed_.end()) return false;
  changed_.erase(it);
  return true;
}

bool ChangeWatcher::Wait(int ms) {
#ifdef __linux__
  if (Descriptor() >= 0) {
    // Changes that came while the program was busy count at once.
    if (Drain()) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ServiceLoop::StopRequested()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
      if (rc > 0 && Drain()) return true;
      if (rc < 0 && errno != EINTR) break;  // cannot wait on it: sleep the rest
      if (Descriptor() < 0) break;          // the folder went
    }
    if (ServiceLoop::StopRequested()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left > 0) ServiceLoop::Pause(static_cast<int>(left));
    return false;
  }
#endif
  ServiceLoop::Pause(ms);
  return false;
}

}  // namespace qor::host
