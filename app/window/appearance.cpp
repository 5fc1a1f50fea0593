#include "app/window/appearance.h"

#include "app/settings/settings_messages.h"
#include "app/window/window_actions.h"

namespace tv::app {

namespace {

// Room for the window buttons at the left of the page's title bar, given up in full screen.
constexpr int title_bar_inset = 80;

}  // namespace

bool is_dark_theme(const ShellState& state) {
  if (state.settings.theme == "dark") return true;
  if (state.settings.theme == "light") return false;
  return state.system_dark;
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

void zoom_step(Shell&, double) {
  // The zoom stays as it is until the settings take the page's zoom steps.
}

void store_content_width(Shell&, ShellState&, std::optional<double>, bool) {
  // The column stays as it is until the settings take the page's widths.
}

Json window_state_message(bool maximized, bool fullscreen, bool focused, bool leaving_full_screen) {
  Json message = Json::object();
  message["type"] = "windowState";
  message["maximized"] = maximized;
  message["fullscreen"] = fullscreen;
  message["focused"] = focused;
  message["tiled"] = false;
  message["titleBar"] = "custom";
  message["insetLeft"] = fullscreen && !leaving_full_screen ? 0 : title_bar_inset;
  message["buttonLayout"] = Json{{"side", "left"}, {"buttons", Json::array()}, {"style", "neutral"}};
  message["doubleClick"] = "maximize";
  message["accentColor"] = nullptr;
  message["edgeResize"] = false;
  return message;
}

void send_window_state(Shell& shell) {
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  if (const auto window = main_window(shell.app)) {
    maximized = window->is_maximized().value_or(false);
    fullscreen = window->is_fullscreen().value_or(false);
    focused = window->is_focused().value_or(false);
  }
  Json message = window_state_message(maximized, fullscreen, focused, shell.leaving_full_screen.load());
  auto last = lock(shell.last_window_state);
  if (*last == message) return;
  *last = message;
  send_to_page(shell.editor, std::move(message));
}

}  // namespace tv::app
