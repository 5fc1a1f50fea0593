#pragma once
// The system file watcher over Linux inotify.
//
// inotify gives one watch descriptor per folder inode: a folder reached by two paths (through a
// symbolic link, say) gets the same descriptor twice, and removing it ends both. So each
// descriptor keeps the paths it was asked for with a count, and is removed only when the last
// one goes; its events are reported under every one of those paths.

#include <memory>

#include "core/watch/system_watcher.h"

namespace tv {

class InotifyWatcher final : public SystemWatcher {
 public:
  // Opens the inotify instance and starts its reader thread.
  [[nodiscard]] static IoResult<std::unique_ptr<InotifyWatcher>> create(SystemWatchHandler handler);
  ~InotifyWatcher() override;
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  [[nodiscard]] IoResult<void> watch(std::string_view folder) override;
  [[nodiscard]] IoResult<void> unwatch(std::string_view folder) override;

  // The inotify descriptor (tests read the kernel's list of watches from /proc/self/fdinfo).
  [[nodiscard]] int native_handle() const;

  struct Shared;

 private:
  explicit InotifyWatcher(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace tv
