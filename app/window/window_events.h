#pragma once
// The handler of the main window's events: the page kept informed of the window's size, focus,
// full screen and the system's appearance; the window's place remembered in the settings; the
// close button turned into the quit path; file drags and drops carried to the page and the shell.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/app.h"
#include "app/shell/shell.h"

namespace tv::app {

// On the main thread, for every window event. Takes only short locks.
void on_window_event(const tvfw::Window& window, tvfw::WindowEvent& event);

// What the window answered about itself; none where it could not answer.
struct WindowReadings {
  std::optional<bool> minimized;
  std::optional<bool> maximized;
  std::optional<double> scale;
  std::optional<tvfw::Position> outer_position;  // physical pixels
  std::optional<tvfw::Size> inner_size;          // physical pixels
};

// The placement to store after a move, a resize or a change of state, or none when nothing is to
// be stored: while minimised, when maximised without a placement to keep, when the geometry
// cannot be read, when nothing changed, and when the window is narrower than 480 points.
[[nodiscard]] std::optional<WindowPlacement> placement_to_save(const std::optional<WindowPlacement>& current,
                                                               const WindowReadings& readings);

// Stores the window's placement in the settings when it changed, and schedules a save.
void save_window_placement(Shell& shell, const tvfw::Window& window);

// The dropped paths that name regular files (symbolic links followed), in order; folders and
// paths that do not exist are left out.
struct DroppedFiles {
  std::vector<std::string> files;
  // Files whose names are not valid UTF-8 (logged): refused, since their text form could name
  // another file.
  std::vector<std::string> not_utf8;
};
[[nodiscard]] DroppedFiles file_drop_paths(const std::vector<std::string>& paths);

// What a drop at x, y does: files to open become the pending drop (`start_file_drop`); without
// any the page hears "leave" and the window comes to the front. A name that is not UTF-8 is
// named in a "Cannot open" message on a thread of its own. On the main thread.
void drop_files(const std::shared_ptr<Shell>& shell, const std::vector<std::string>& paths, double x, double y);

// Records the system's appearance; when it changed and the theme follows the system, the page
// gets the new theme (under the main lock).
void apply_system_theme(Shell& shell, bool dark);

}  // namespace tv::app
