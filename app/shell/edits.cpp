#include "app/shell/edits.h"

namespace tv::app {

DocumentOutcome apply_editor_change(Shell&, std::string_view, std::string, std::optional<std::uint64_t>,
                                    std::optional<std::uint64_t>) {
  // Files take the page's texts once the document shell writes them; until then nothing is
  // written and the page hears nothing.
  return {};
}

void keep_unsaved_text(Shell&, ShellState& state, std::string_view tab_id, std::string text) {
  // The unsaved store takes the text once the document shell keeps untitled texts; until then
  // the tab holds it, so that a page that loads again gets it back.
  Tab* tab = find_tab(state.tabs.tabs, tab_id);
  if (!tab) return;
  tab->utf16_len = utf16_length(text);
  if (!text.empty()) tab->had_text = true;
  tab->disk_text = std::move(text);
}

}  // namespace tv::app
