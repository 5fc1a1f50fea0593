#include "app/shell/close_tab.h"

#include <fmt/format.h>

#include "core/documents/pane_layout.h"
#include "core/documents/tab.h"

namespace tv::app {

std::expected<void, ControlError> try_close_tab(Shell& shell, std::string_view tab_id, bool) {
  {
    auto state = lock(shell.state);
    const auto index = tab_index(state->tabs.tabs, tab_id);
    if (!index)
      return std::unexpected(control_error(ErrorCode::NoSuchTab, fmt::format("No tab with id \"{}\".", tab_id)));
    const Tab& tab = state->tabs.tabs[*index];
    // Until the checks that keep a tab's text are here, only a tab with nothing to lose closes.
    if (tab.path || tab.had_text || tab.dirty || tab.unsaved_key) {
      return std::unexpected(
          control_error(ErrorCode::UnsavedText, fmt::format("Tab {} cannot be closed yet.", tab_id)));
    }
    remove_tab_from_panes(state->panes, tab_id);
    (void)remove_tab_at(state->tabs, *index);
    if (!active_tab(state->tabs)) set_active_tab(state->tabs, focused_showing_tab(state->panes));
  }
  schedule_settings_save(shell);
  return {};
}

}  // namespace tv::app
