#pragma once
// The page's view of the window and the theme: the `windowState` and `theme` messages.

#include <optional>

#include "app/shell/shell.h"
#include "core/base/strict_json.h"

namespace tv::app {

// Whether the page shows the dark appearance: the theme setting "dark" or "light", otherwise
// ("system") the system's appearance as the window last reported it.
[[nodiscard]] bool is_dark_theme(const ShellState& state);

// {type "theme", mode "dark" or "light", name}.
[[nodiscard]] Json theme_message(const ShellState& state);

// Sends the page the theme and the whole settings object, then schedules a save of the settings.
// The caller holds the main lock, which keeps the messages and the settings consistent.
void broadcast_theme(Shell& shell, ShellState& state);

// One zoom step: 0 resets the zoom, a positive step zooms in, a negative one out (a step that is
// no number resets). Called without the main lock.
void zoom_step(Shell& shell, double step);

// Stores the text column width (none or NaN: full width) and tells the page of it; `from_page`
// when the page proposed it. The caller holds the main lock.
void store_content_width(Shell& shell, ShellState& state, std::optional<double> width, bool from_page);

// The page message "windowState" for the main window's states (each false when there is no main
// window or it does not answer) and whether it is leaving full screen.
[[nodiscard]] Json window_state_message(bool maximized, bool fullscreen, bool focused, bool leaving_full_screen);

// Sends the main window's state unless it equals the last one sent. Called without the main
// lock; on the main thread or any other.
void send_window_state(Shell& shell);

}  // namespace tv::app
