#pragma once
// The operating system's file watcher as the file watcher sees it: single folders watched
// without recursion, with file-level events from the moment of the watch, delivered to a
// handler on the watcher's own thread. Watch and unwatch may be called while it runs; when it
// is destroyed, no handler call runs any more.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/os_error.h"

namespace tv {

struct SystemWatchEvent {
  enum class Kind {
    // Something happened to each of `paths` (a file in a watched folder).
    Changed,
    // Events were lost; every watched file may have changed. `paths` is empty. Folders whose
    // watch ended among the lost events come first, as `FolderGone`.
    Rescan,
    // The watched folders in `paths` were deleted, moved or unmounted: their watch has ended
    // and no further event will come for them.
    FolderGone,
  };
  Kind kind = Kind::Changed;
  std::vector<std::string> paths;
};

// Called with each event, or with an error of the watcher itself. After an error no event comes
// any more and every watch is refused: nothing is watched.
using SystemWatchHandler = std::function<void(const IoResult<SystemWatchEvent>&)>;

class SystemWatcher {
 public:
  virtual ~SystemWatcher() = default;
  // Starts watching the folder (a folder that does not exist fails). A folder watched under
  // several paths reports each event under every one of them.
  [[nodiscard]] virtual IoResult<void> watch(std::string_view folder) = 0;
  // Drops one watch of the folder, as given to `watch`.
  [[nodiscard]] virtual IoResult<void> unwatch(std::string_view folder) = 0;
};

}  // namespace tv
