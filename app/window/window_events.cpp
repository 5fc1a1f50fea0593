#include "app/window/window_events.h"

#include <cmath>

#include "app/shell/dropped_files.h"
#include "app/shell/open_documents.h"
#include "app/window/appearance.h"
#include "app/window/window_actions.h"
#include "app/window/window_placement.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/i18n/translations.h"
#include "core/settings/file_kinds.h"

namespace tv::app {

namespace {

using Kind = tvfw::WindowEvent::Kind;

constexpr std::string_view log_target = "tessaravine_lib";

Json drag_message(std::string_view phase) {
  Json message = Json::object();
  message["type"] = "fileDrag";
  message["phase"] = phase;
  return message;
}

Json drag_over_message(double x, double y) {
  Json message = drag_message("over");
  message["x"] = drop_coordinate(x);
  message["y"] = drop_coordinate(y);
  return message;
}

WindowReadings read_window(const tvfw::Window& window) {
  const auto answer = [](auto result) { return result ? std::optional(*result) : std::nullopt; };
  return WindowReadings{
      .minimized = answer(window.is_minimized()),
      .maximized = answer(window.is_maximized()),
      .scale = answer(window.scale_factor()),
      .outer_position = answer(window.outer_position()),
      .inner_size = answer(window.inner_size()),
  };
}

void refuse_not_utf8(const std::shared_ptr<Shell>& shell, const std::vector<std::string>& paths) {
  std::vector<std::string> texts;
  for (const auto& path : paths) {
    const ControlError refusal = control_error_from_key(not_utf8_name_key, {{"name", utf8_lossy(file_name_of(path))}});
    texts.push_back(control_error_text(refusal));
  }
  // The spawn function logs a thread that cannot start; the message is then not shown.
  (void)spawn_named_thread("tessaravine-message",
                           [shell, texts = std::move(texts)] { show_cannot_open(*shell, texts); });
}

}  // namespace

std::optional<WindowPlacement> placement_to_save(const std::optional<WindowPlacement>& current,
                                                 const WindowReadings& readings) {
  if (readings.minimized.value_or(false)) return std::nullopt;
  WindowPlacement next;
  if (readings.maximized.value_or(false)) {
    // A maximised window keeps the geometry it will be restored to.
    if (!current) return std::nullopt;
    next = *current;
    next.maximized = true;
  } else {
    if (!readings.scale || !readings.outer_position || !readings.inner_size) return std::nullopt;
    const double scale = *readings.scale;
    if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
    next.left = readings.outer_position->x / scale;
    next.top = readings.outer_position->y / scale;
    next.width = readings.inner_size->width / scale;
    next.height = readings.inner_size->height / scale;
    next.maximized = false;
    next.dark = current ? current->dark : std::nullopt;
  }
  if (current && next == *current) return std::nullopt;
  if (next.width < min_window_width) return std::nullopt;
  return next;
}

void save_window_placement(Shell& shell, const tvfw::Window& window) {
  const WindowReadings readings = read_window(window);
  {
    auto state = lock(shell.state);
    auto next = placement_to_save(state->settings.window, readings);
    if (!next) return;
    state->settings.window = std::move(next);
  }
  schedule_settings_save(shell);
}

DroppedFiles file_drop_paths(const std::vector<std::string>& paths) {
  DroppedFiles dropped;
  for (const auto& path : paths) {
    const auto info = sys::stat(path);
    if (!info || !S_ISREG(info->st_mode)) continue;
    // Read as text, the name could be that of another file ("notes\xFF.md" would become
    // "notes\uFFFD.md"), which the tab would then read and write.
    if (!is_valid_utf8(path)) {
      log::warn(log_target, "The dropped file {} is not valid UTF-8 and is skipped.", utf8_lossy(path));
      dropped.not_utf8.push_back(path);
      continue;
    }
    dropped.files.push_back(path);
  }
  return dropped;
}

void drop_files(const std::shared_ptr<Shell>& shell, const std::vector<std::string>& paths, double x, double y) {
  DroppedFiles dropped = file_drop_paths(paths);
  if (!dropped.not_utf8.empty()) refuse_not_utf8(shell, dropped.not_utf8);
  if (!dropped.files.empty()) {
    start_file_drop(shell, std::move(dropped.files), x, y);
    return;
  }
  send_to_page(shell->editor, drag_message("leave"));
  activate_main_window(shell->app);
}

void apply_system_theme(Shell& shell, bool dark) {
  auto state = lock(shell.state);
  const bool changed = state->system_dark != dark;
  state->system_dark = dark;
  // The window setting keeps it as well: the appearance assumed while the desktop's is unknown.
  if (state->settings.window) state->settings.window->dark = dark;
  if (changed && state->settings.theme == "system") broadcast_theme(shell, *state);
}

void on_window_event(const tvfw::Window& window, tvfw::WindowEvent& event) {
  if (event.kind == Kind::CloseRequested) {
    // The window stays: the quit path keeps the tabs' texts, which it reads from the page, and
    // then ends the process.
    event.prevent_close();
    request_exit(window.app());
    return;
  }
  const auto shell = window.app().try_state<Shell>();
  if (!shell) return;
  switch (event.kind) {
    case Kind::Resized:
    case Kind::Focused:
      send_window_state(*shell);
      save_window_placement(*shell, window);
      break;
    case Kind::Moved: save_window_placement(*shell, window); break;
    case Kind::StateChanged:
      // Linux announces no leaving of full screen ahead: the page hears of the change itself.
      if (event.changed & (tvfw::StateFullscreen | tvfw::StateTiled)) send_window_state(*shell);
      // Maximising and restoring reach the page and the settings here as well: the window
      // manager may report the new size before the new state.
      if (event.changed & tvfw::StateMaximized) {
        send_window_state(*shell);
        save_window_placement(*shell, window);
      }
      break;
    case Kind::DragEnter:
    case Kind::DragOver: send_to_page(shell->editor, drag_over_message(event.x, event.y)); break;
    case Kind::DragDrop: drop_files(shell, event.paths, event.x, event.y); break;
    case Kind::DragLeave: send_to_page(shell->editor, drag_message("leave")); break;
    case Kind::ThemeChanged: apply_system_theme(*shell, event.dark); break;
    case Kind::CloseRequested:
    case Kind::Destroyed:
    case Kind::ScaleFactorChanged: break;
  }
}

}  // namespace tv::app
