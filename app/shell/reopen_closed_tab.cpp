#include "app/shell/reopen_closed_tab.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "app/shell/open_documents.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"

namespace tv::app {

namespace {

bool is_regular_file(const std::string& path) {
  const auto status = sys::stat(path);
  return status && S_ISREG(status->st_mode);
}

// The newest remembered path worth reopening, taken off the list with those passed over.
std::optional<std::string> take_reopenable_path(Shell& shell) {
  auto state = lock(shell.state);
  auto& closed = state->recently_closed;
  while (!closed.empty()) {
    std::string path = std::move(closed.back());
    closed.pop_back();
    const bool open = std::ranges::any_of(state->tabs.tabs, [&](const Tab& tab) {
      return tab.path && same_path(*tab.path, path);
    });
    // A look at the disk under the main lock: one stat per remembered path, never a read.
    if (!open && is_regular_file(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> reopen_closed_tab(Shell& shell) {
  const auto path = take_reopenable_path(shell);
  if (!path) return std::nullopt;
  const std::array paths{*path};
  const auto opened = open_paths(shell, paths, true, {});
  if (opened.empty()) return std::nullopt;
  return opened.front();
}

}  // namespace tv::app
