#include "app/shell/dropped_files.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "app/shell/document_shell.h"
#include "app/start/test_hooks.h"
#include "app/window/window_actions.h"
#include "core/base/sync.h"

namespace tv::app {

namespace {

// How long the page has to say where a drop goes.
constexpr auto page_placement_time = std::chrono::milliseconds(500);

}  // namespace

Json drop_coordinate(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

void start_file_drop(const std::shared_ptr<Shell>& shell, std::vector<std::string> paths, double x, double y) {
  start_file_drop(shell, std::move(paths), x, y, [](const std::shared_ptr<Shell>& owner, std::string drop_id) {
    // A drop the page does not place stays pending until the page or a later drop takes it.
    (void)spawn_named_thread("tessaravine-file-drop",
                             [owner, drop_id = std::move(drop_id)] { (void)place_file_drop_later(*owner, drop_id); });
  });
}

void start_file_drop(const std::shared_ptr<Shell>& shell, std::vector<std::string> paths, double x, double y,
                     const DropTimer& timer) {
  std::string id;
  {
    auto pending = lock(shell->pending_drop);
    id = fmt::format("d{}", shell->next_drop_id.fetch_add(1));
    test_hooks::report(fmt::format("Drop {}: {} at {},{}", id, fmt::join(paths, ", "), x, y));
    *pending = PendingDrop{id, std::move(paths)};
  }
  Json message = Json::object();
  message["type"] = "fileDrag";
  message["phase"] = "drop";
  message["x"] = drop_coordinate(x);
  message["y"] = drop_coordinate(y);
  message["dropId"] = id;
  send_to_page(shell->editor, std::move(message));
  timer(shell, std::move(id));
}

bool place_file_drop_later(Shell& shell, std::string_view drop_id) {
  // No lock is held while sleeping: the page's placement takes the drop meanwhile.
  std::this_thread::sleep_for(page_placement_time);
  return place_file_drop(shell, drop_id);
}

bool place_file_drop(Shell& shell, std::string_view drop_id, std::optional<std::string> pane_id,
                     std::optional<PaneSide> side, std::optional<std::uint64_t> index) {
  std::vector<std::string> paths;
  {
    auto pending = lock(shell.pending_drop);
    if (!*pending || (*pending)->id != drop_id) return false;
    paths = std::move((*pending)->paths);
    pending->reset();
  }
  if (paths.empty()) return false;
  if (pane_id && !side && lock(shell.state)->panes.focused == *pane_id) pane_id.reset();
  const auto opened = open_paths(shell, paths, !pane_id, {});
  test_hooks::report_opened(shell, fmt::format("Drop {} opened", drop_id), opened);
  if (pane_id && !opened.empty()) {
    // A side that no longer fits (the pane split as far as it goes) still lands the files in the
    // pane the page pointed at.
    if (!place_tab(shell, opened, *pane_id, side, index, true) && side) {
      (void)place_tab(shell, opened, *pane_id, std::nullopt, index, true);
    }
  }
  if (!opened.empty()) activate_tab(shell, opened.front());
  activate_main_window(shell.app);
  return true;
}

}  // namespace tv::app
