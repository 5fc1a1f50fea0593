#pragma once
// Files dropped on the window: kept as the pending drop, told to the page, which says where they
// go, and placed in the focused pane when the page has not placed them within half a second.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/shell.h"
#include "core/base/strict_json.h"
#include "core/documents/pane_layout.h"

namespace tv::app {

// A position for the page: a number, or null when it is not finite.
[[nodiscard]] Json drop_coordinate(double value);

// Starts what places a drop the page leaves unplaced.
using DropTimer = std::function<void(const std::shared_ptr<Shell>& shell, std::string drop_id)>;

// Keeps the drop ("d" and the next number) in place of any older one, sends the page
// {type "fileDrag", phase "drop", x, y, dropId} and starts "tessaravine-file-drop" with
// `place_file_drop_later`. `paths` is not empty. Called without the main lock.
void start_file_drop(const std::shared_ptr<Shell>& shell, std::vector<std::string> paths, double x, double y);

// The same with another timer: tests run the placement themselves when they choose.
void start_file_drop(const std::shared_ptr<Shell>& shell, std::vector<std::string> paths, double x, double y,
                     const DropTimer& timer);

// The body of "tessaravine-file-drop": after half a second, places the drop in the focused pane
// unless the page placed it meanwhile or a newer drop replaced it. Whether it placed it.
bool place_file_drop_later(Shell& shell, std::string_view drop_id);

// Opens the pending drop `drop_id` and raises the window; false when that drop is no longer the
// pending one (placed already, or replaced by a newer drop) or holds no path. With a target pane
// (`side` beside it, `index` in its strip) the tabs move there; the focused pane itself without a
// side is no target, so its files open as any other, with the focus. The first tab opened shows.
bool place_file_drop(Shell& shell, std::string_view drop_id, std::optional<std::string> pane_id = std::nullopt,
                     std::optional<PaneSide> side = std::nullopt, std::optional<std::uint64_t> index = std::nullopt);

}  // namespace tv::app
