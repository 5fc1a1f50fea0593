#include "app/window/appearance.h"

#include <algorithm>
#include <cmath>

#include "app/settings/settings_messages.h"
#include "app/window/window_actions.h"

namespace tv::app {

namespace {

constexpr double min_zoom = 0.5;
constexpr double max_zoom = 2.0;
constexpr double zoom_increment = 0.1;
// Narrower columns hold too few words a line to read.
constexpr double min_content_width = 400;

// The zoom as it is stored: one decimal, halves away from zero (std::round).
double stored_zoom(double zoom) {
  if (!std::isfinite(zoom)) return 1.0;
  return std::round(std::clamp(zoom, min_zoom, max_zoom) * 10) / 10;
}

// The width as it is stored: none for full width, else a whole number of pixels with halves to
// even (nearbyint under the default rounding mode).
std::optional<double> stored_width(std::optional<double> width) {
  if (!width || std::isnan(*width)) return std::nullopt;
  return std::nearbyint(std::max(*width, min_content_width));
}

bool widths_differ(const std::optional<double>& a, const std::optional<double>& b) {
  if (a && b) return *a != *b;
  return a.has_value() || b.has_value();
}

WindowStateReadings read_window_state(Shell& shell) {
  WindowStateReadings readings;
  readings.system_title_bar = lock(shell.state)->settings.system_title_bar;
  if (const auto window = main_window(shell.app)) {
    readings.maximized = window->is_maximized().value_or(false);
    readings.fullscreen = window->is_fullscreen().value_or(false);
    readings.focused = window->is_focused().value_or(false);
    readings.tiled = window->is_tiled().value_or(false);
  }
  // Read at every send, so a layout changed in the desktop's settings reaches the page with the
  // next window event.
  const auto layout = shell.app.desktop_text_setting("gtk-decoration-layout");
  const auto double_click = shell.app.desktop_text_setting("gtk-titlebar-double-click");
  readings.chrome = with_gtk_settings(shell.chrome, layout, double_click);
  return readings;
}

}  // namespace

bool is_dark_theme(const ShellState& state) {
  if (state.settings.theme == "dark") return true;
  if (state.settings.theme == "light") return false;
  if (state.system_dark) return *state.system_dark;
  return state.settings.window && state.settings.window->dark.value_or(false);
}

Json theme_message(const ShellState& state) {
  Json message = Json::object();
  message["type"] = "theme";
  message["mode"] = is_dark_theme(state) ? "dark" : "light";
  message["name"] = state.settings.theme_name;
  return message;
}

void broadcast_theme(Shell& shell, ShellState& state) {
  send_to_page(shell.editor, theme_message(state));
  send_to_page(shell.editor, settings_changed_message(shell, state));
  schedule_settings_save(shell);
}

void set_zoom(Shell& shell, ShellState& state, double zoom) {
  const double next = stored_zoom(zoom);
  if (std::abs(next - state.settings.zoom) < 1e-9) return;
  state.settings.zoom = next;
  send_to_page(shell.editor, settings_message(state));
  broadcast_settings_changed(shell, state);
}

void zoom_step(Shell& shell, double step) {
  auto state = lock(shell.state);
  double zoom = step;  // a step that is no number stays so, and resets the zoom
  if (step == 0) zoom = 1.0;
  if (step > 0) zoom = state->settings.zoom + zoom_increment;
  if (step < 0) zoom = state->settings.zoom - zoom_increment;
  set_zoom(shell, *state, zoom);
}

void store_content_width(Shell& shell, ShellState& state, std::optional<double> width, bool from_page) {
  const std::optional<double> next = stored_width(width);
  const bool changed = widths_differ(state.settings.content_width, next);
  state.settings.content_width = next;
  // The page shows what it proposed already; it hears back only when that was not kept as is.
  if (!from_page || widths_differ(next, width)) send_to_page(shell.editor, layout_message(state));
  if (changed) broadcast_settings_changed(shell, state);
}

Json window_state_message(const WindowStateReadings& readings) {
  Json button_layout = Json::object();
  button_layout["side"] = readings.chrome.button_side;
  button_layout["buttons"] = readings.chrome.buttons;
  button_layout["style"] = readings.chrome.style;

  Json message = Json::object();
  message["type"] = "windowState";
  message["maximized"] = readings.maximized;
  message["fullscreen"] = readings.fullscreen;
  message["focused"] = readings.focused;
  message["tiled"] = readings.tiled;
  message["titleBar"] = readings.system_title_bar ? "system" : "custom";
  message["insetLeft"] = 0;
  message["buttonLayout"] = std::move(button_layout);
  message["doubleClick"] = readings.chrome.double_click;
  message["accentColor"] = nullptr;
  message["edgeResize"] = !readings.system_title_bar;
  return message;
}

void send_window_state(Shell& shell) {
  Json message = window_state_message(read_window_state(shell));
  auto last = lock(shell.last_window_state);
  if (*last == message) return;
  *last = message;
  send_to_page(shell.editor, std::move(message));
}

void apply_title_bar_setting(Shell& shell) {
  const bool system_title_bar = lock(shell.state)->settings.system_title_bar;
  // A window that is gone has no decorations to change.
  if (const auto window = main_window(shell.app)) (void)window->set_decorated(system_title_bar);
  send_window_state(shell);
}

}  // namespace tv::app
