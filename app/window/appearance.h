#pragma once
// The page's view of the window and the theme: the `windowState` and `theme` messages, the
// theme broadcast, and the zoom and text-column setters with their rounding rules.

#include <optional>

#include "app/shell/shell.h"
#include "app/window/window_chrome.h"
#include "core/base/strict_json.h"

namespace tv::app {

// Whether the page shows the dark appearance: the theme setting "dark" or "light", otherwise
// ("system") the system's appearance as the window last reported it, else as the window
// setting last recorded it.
[[nodiscard]] bool is_dark_theme(const ShellState& state);

// {type "theme", mode "dark" or "light", name}.
[[nodiscard]] Json theme_message(const ShellState& state);

// Sends the page the theme and the whole settings object, then schedules a save of the settings.
// The caller holds the main lock, which keeps the messages and the settings consistent.
void broadcast_theme(Shell& shell, ShellState& state);

// Stores the zoom: clamped to 0.5–2.0 and rounded to one decimal (a number that is not finite
// becomes 1.0). A change sends the `settings` message and broadcasts the settings; a value
// within 1e-9 of the stored one does nothing. The caller holds the main lock.
void set_zoom(Shell& shell, ShellState& state, double zoom);

// One zoom step of 0.1: 0 resets the zoom, a positive step zooms in, a negative one out (a step
// that is no number resets). Takes the main lock.
void zoom_step(Shell& shell, double step);

// Stores the text column width (none or NaN: full width; else at least 400, a whole number with
// halves to even) and tells the page of it with `layout`: always, or, when `from_page` (the page
// proposed it), only when the stored width differs from the proposal. A changed width
// broadcasts the settings. The caller holds the main lock.
void store_content_width(Shell& shell, ShellState& state, std::optional<double> width, bool from_page);

// What the `windowState` message reports: the main window's states (each false when there is no
// main window or it does not answer), the title-bar setting and the desktop's caption buttons.
struct WindowStateReadings {
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  bool tiled = false;
  bool system_title_bar = false;
  WindowChrome chrome;
};

// {type "windowState", maximized, fullscreen, focused, tiled, titleBar ("system" or "custom"),
// insetLeft 0, buttonLayout {side, buttons, style}, doubleClick, accentColor null, edgeResize}.
// Linux puts no system buttons over the page, so nothing is kept free at the left; the page
// resizes the window from its edges only while it draws the title bar itself (the window then
// has no frame of its own).
[[nodiscard]] Json window_state_message(const WindowStateReadings& readings);

// Sends the main window's state unless it equals the last one sent. Called without the main
// lock, on any thread but the main thread's waits (it asks the window and the desktop's
// settings there).
void send_window_state(Shell& shell);

// The window gets the desktop's title bar and frame when the `systemTitleBar` setting is on and
// loses them when it is off; the page then hears of the new title bar. Called without the main
// lock after the setting changed (the window starts with the setting's decorations).
void apply_title_bar_setting(Shell& shell);

}  // namespace tv::app
