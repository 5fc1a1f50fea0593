#include "core/watch/inotify_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/base/unique_fd.h"

namespace tv {

namespace {

constexpr std::string_view log_target = "tessaravine_core::watcher";

// File-level events of the folder's entries, and the end of the folder itself. IN_ONLYDIR makes
// the watch of anything but a folder fail; IN_EXCL_UNLINK drops events of files that were
// removed but are still open somewhere.
constexpr std::uint32_t watch_mask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// The ends of a watch: the folder was deleted or moved (the watch would follow it to its new
// place), or its file system was unmounted; IN_IGNORED closes each of them.
constexpr std::uint32_t gone_mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

struct Watches {
  // Each descriptor's paths, with how many `watch` calls each path has open.
  std::unordered_map<int, std::map<std::string, std::size_t>> paths_of;
  std::unordered_map<std::string, int> descriptor_of;
  // The reader has stopped: no event would reach the handler any more, so nothing is watched.
  bool stopped = false;
};

}  // namespace

struct InotifyWatcher::Shared {
  UniqueFd inotify;
  UniqueFd wake;  // an eventfd that tells the reader to stop
  SystemWatchHandler handler;
  Guarded<Watches> watches;
  std::atomic<std::thread::id> reader;
  Guarded<bool> done{false};
  std::condition_variable done_changed;
};

namespace {

// Removes a descriptor that no path needs any more. The kernel answers with IN_IGNORED, which
// finds no entry and is dropped.
void remove_descriptor(InotifyWatcher::Shared& shared, Watches& watches, int wd) {
  watches.paths_of.erase(wd);
  (void)inotify_rm_watch(shared.inotify.get(), wd);
}

// Drops one path of a descriptor, and the descriptor when no path is left.
void forget_path(InotifyWatcher::Shared& shared, Watches& watches, const std::string& path, int wd) {
  watches.descriptor_of.erase(path);
  auto paths = watches.paths_of.find(wd);
  if (paths == watches.paths_of.end()) return;
  paths->second.erase(path);
  if (paths->second.empty()) remove_descriptor(shared, watches, wd);
}

// After an overflow the kernel may have dropped the end of a watch (IN_DELETE_SELF,
// IN_IGNORED) along with everything else, and the folder would count as watched for ever. So
// every path is watched again: the same descriptor means the same folder still stands there; a
// failure means it is gone, and a new descriptor that another folder stands there now. Either
// way its watch has ended, and the new descriptor is not kept (its folder goes back to polling).
std::vector<std::string> paths_gone_unseen(InotifyWatcher::Shared& shared, Watches& watches) {
  const std::vector<std::pair<std::string, int>> watched(watches.descriptor_of.begin(), watches.descriptor_of.end());
  std::vector<std::string> gone;
  for (const auto& [path, wd] : watched) {
    auto c = sys::c_path(path);
    const int again = c ? inotify_add_watch(shared.inotify.get(), c->c_str(), watch_mask) : -1;
    if (again == wd) continue;
    gone.push_back(path);
    forget_path(shared, watches, path, wd);
    // A descriptor that other paths hold stays theirs.
    if (again >= 0 && !watches.paths_of.contains(again)) (void)inotify_rm_watch(shared.inotify.get(), again);
  }
  return gone;
}

// Adds to `out` what the handler hears of one kernel event, if anything.
void translate(InotifyWatcher::Shared& shared, Watches& watches, const struct inotify_event& event,
               std::string_view name, std::vector<SystemWatchEvent>& out) {
  if (event.mask & IN_Q_OVERFLOW) {
    auto gone = paths_gone_unseen(shared, watches);
    if (!gone.empty()) out.push_back(SystemWatchEvent{SystemWatchEvent::Kind::FolderGone, std::move(gone)});
    out.push_back(SystemWatchEvent{SystemWatchEvent::Kind::Rescan, {}});
    return;
  }
  auto found = watches.paths_of.find(event.wd);
  // Events of a descriptor already removed (still queued when it went) are stale.
  if (found == watches.paths_of.end()) return;

  if (event.mask & gone_mask) {
    SystemWatchEvent gone{SystemWatchEvent::Kind::FolderGone, {}};
    for (const auto& [path, count] : found->second) {
      gone.paths.push_back(path);
      watches.descriptor_of.erase(path);
    }
    if (event.mask & IN_IGNORED) {
      watches.paths_of.erase(found);
    } else {
      remove_descriptor(shared, watches, event.wd);
    }
    out.push_back(std::move(gone));
    return;
  }
  if (name.empty()) return;
  SystemWatchEvent changed{SystemWatchEvent::Kind::Changed, {}};
  for (const auto& [path, count] : found->second) changed.paths.push_back(join_path(path, name));
  out.push_back(std::move(changed));
}

std::vector<SystemWatchEvent> translate_all(InotifyWatcher::Shared& shared, const char* data, std::size_t size) {
  std::vector<SystemWatchEvent> out;
  auto watches = lock(shared.watches);
  std::size_t pos = 0;
  while (pos + sizeof(struct inotify_event) <= size) {
    struct inotify_event event {};
    std::memcpy(&event, data + pos, sizeof event);
    const char* name_start = data + pos + sizeof event;
    pos += sizeof event + event.len;
    if (pos > size) break;
    // The name is padded with NUL bytes to an aligned length.
    const std::string_view name(name_start, strnlen(name_start, event.len));
    translate(shared, *watches, event, name, out);
  }
  return out;
}

// The reader cannot go on. Every watch is dropped and later ones are refused, so that the
// handler's callers put every folder on polling rather than wait for events that never come.
void stop_reading(InotifyWatcher::Shared& shared, const IoError& error) {
  log::warn(log_target, "Cannot read file events: {}", error.display());
  {
    auto watches = lock(shared.watches);
    watches->stopped = true;
    for (const auto& [wd, paths] : watches->paths_of) (void)inotify_rm_watch(shared.inotify.get(), wd);
    watches->paths_of.clear();
    watches->descriptor_of.clear();
  }
  shared.handler(std::unexpected(error));
}

void mark_done(InotifyWatcher::Shared& shared) {
  *lock(shared.done) = true;
  shared.done_changed.notify_all();
}

void read_events(const std::shared_ptr<InotifyWatcher::Shared>& shared) {
  // Room for many events at once; the kernel never splits one across reads.
  alignas(struct inotify_event) char buffer[64 * 1024];
  struct pollfd fds[2] = {{shared->inotify.get(), POLLIN, 0}, {shared->wake.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      stop_reading(*shared, IoError::last());
      return;
    }
    if (fds[1].revents != 0) return;
    for (;;) {
      const ssize_t n = ::read(shared->inotify.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) break;
        stop_reading(*shared, IoError::last());
        return;
      }
      for (const auto& event : translate_all(*shared, buffer, static_cast<std::size_t>(n))) shared->handler(event);
    }
  }
}

}  // namespace

IoResult<std::unique_ptr<InotifyWatcher>> InotifyWatcher::create(SystemWatchHandler handler) {
  auto shared = std::make_shared<Shared>();
  shared->inotify = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!shared->inotify) return std::unexpected(IoError::last());
  shared->wake = UniqueFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!shared->wake) return std::unexpected(IoError::last());
  shared->handler = std::move(handler);

  // The reader keeps its own reference, so the shared state outlives a destructor that runs on
  // the reader thread itself.
  const bool spawned = spawn_named_thread("tessaravine-watch-events", [shared] {
    shared->reader = std::this_thread::get_id();
    read_events(shared);
    mark_done(*shared);
  });
  if (!spawned) return std::unexpected(IoError::custom("cannot start the file event thread"));
  return std::unique_ptr<InotifyWatcher>(new InotifyWatcher(std::move(shared)));
}

InotifyWatcher::~InotifyWatcher() {
  const std::uint64_t one = 1;
  (void)::write(shared_->wake.get(), &one, sizeof one);
  if (std::this_thread::get_id() == shared_->reader) return;
  auto done = lock(shared_->done);
  done.wait(shared_->done_changed, [&] { return *done; });
}

IoResult<void> InotifyWatcher::watch(std::string_view folder) {
  auto c = sys::c_path(folder);
  if (!c) return std::unexpected(c.error());
  auto watches = lock(shared_->watches);
  if (watches->stopped) return std::unexpected(IoError::custom("the file event reader has stopped"));
  const int wd = inotify_add_watch(shared_->inotify.get(), c->c_str(), watch_mask);
  if (wd < 0) return std::unexpected(IoError::last());
  const std::string key(folder);
  auto previous = watches->descriptor_of.find(key);
  if (previous != watches->descriptor_of.end() && previous->second != wd) {
    // The path now leads to another folder than when it was first watched.
    auto& old_paths = watches->paths_of[previous->second];
    old_paths.erase(key);
    if (old_paths.empty()) remove_descriptor(*shared_, *watches, previous->second);
  }
  watches->descriptor_of[key] = wd;
  ++watches->paths_of[wd][key];
  return {};
}

IoResult<void> InotifyWatcher::unwatch(std::string_view folder) {
  auto watches = lock(shared_->watches);
  auto found = watches->descriptor_of.find(std::string(folder));
  if (found == watches->descriptor_of.end()) {
    return std::unexpected(IoError::custom("the folder is not watched", ENOENT));
  }
  const int wd = found->second;
  auto& paths = watches->paths_of[wd];
  auto entry = paths.find(found->first);
  if (entry != paths.end() && --entry->second == 0) {
    paths.erase(entry);
    watches->descriptor_of.erase(found);
  }
  if (paths.empty()) remove_descriptor(*shared_, *watches, wd);
  return {};
}

int InotifyWatcher::native_handle() const {
  return shared_->inotify.get();
}

}  // namespace tv
