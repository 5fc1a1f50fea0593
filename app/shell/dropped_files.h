#pragma once
// Files dropped on the window: kept as the pending drop, told to the page, which says where they
// go, and placed in the focused pane when the page has not placed them within half a second.

#include <cstdint>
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

// Keeps the drop ("d" and the next number) in place of any older one, sends the page
// {type "fileDrag", phase "drop", x, y, dropId} and starts "tessaravine-file-drop". `paths` is
// not empty. Called without the main lock.
void start_file_drop(const std::shared_ptr<Shell>& shell, std::vector<std::string> paths, double x, double y);

// Opens the pending drop `drop_id` and raises the window; false when that drop is no longer the
// pending one (placed already, or replaced by a newer drop) or holds no path. With a target pane
// (`side` beside it, `index` in its strip) the tabs move there; the focused pane itself without a
// side is no target, so its files open as any other, with the focus. The first tab opened shows.
bool place_file_drop(Shell& shell, std::string_view drop_id, std::optional<std::string> pane_id = std::nullopt,
                     std::optional<PaneSide> side = std::nullopt, std::optional<std::uint64_t> index = std::nullopt);

}  // namespace tv::app
