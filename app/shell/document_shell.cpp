#include "app/shell/document_shell.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/start/start_tabs.h"
#include "core/base/paths.h"
#include "core/documents/tab_write.h"
#include "core/settings/file_kinds.h"

namespace tv::app {

std::optional<Json> recovery_offer(const ShellState& state, const Tab& tab) {
  if (!tab.path) return std::nullopt;
  const auto kept = state.kept_edits.find(path_key(*tab.path));
  if (kept == state.kept_edits.end()) return std::nullopt;
  const UnsavedDoc& doc = kept->second;
  Json offer = Json::object();
  offer["text"] = doc.text;
  offer["cause"] = doc.cause ? Json(std::string(unsaved_cause_name(*doc.cause))) : Json(nullptr);
  return offer;
}

std::optional<UnsavedDoc> kept_edits_insert(std::map<std::string, UnsavedDoc>& kept_edits, std::string key,
                                            UnsavedDoc doc) {
  std::optional<UnsavedDoc> replaced;
  if (auto found = kept_edits.find(key); found != kept_edits.end()) replaced = std::move(found->second);
  kept_edits.insert_or_assign(std::move(key), std::move(doc));
  return replaced;
}

std::string add_recovered_tab(Shell& shell, ShellState& state, const UnsavedDoc& doc, std::optional<Json> view_state,
                              bool focus) {
  Tab tab = create_tab(state.tabs, std::nullopt);
  tab.title = doc.name;
  tab.unsaved_key = doc.key;
  tab.recovered_from = doc.recovered_from;
  if (!check_view_mode(std::nullopt, doc.mode)) tab.mode = doc.mode;
  // The tab holds its text as the page got it, so that a page that loads again gets it too.
  tab.disk_text = doc.text;
  tab.utf16_len = utf16_length(doc.text);
  tab.had_text = !doc.text.empty();
  tab.dirty = !doc.text.empty();
  tab.view_state = std::move(view_state);
  const std::string id = insert_tab(shell, state, std::move(tab), doc.text, std::nullopt);
  if (focus || !state.tabs.active) show_tab(shell, state, id);
  schedule_settings_save(shell);
  send_tab_state(shell, state);
  return id;
}

std::expected<void, ControlError> open_kept_edits_separately(Shell& shell, std::string_view path, bool focus) {
  UnsavedDoc doc;
  {
    auto state = lock(shell.state);
    const auto kept = state->kept_edits.find(path_key(path));
    if (kept == state->kept_edits.end()) {
      return std::unexpected(control_error(ErrorCode::None, fmt::format("No kept edits for {}.", path)));
    }
    const std::string from = kept->second.recovered_from.value_or(std::string(path));
    auto taken = [&](const std::string& name) {
      return std::ranges::any_of(state->tabs.tabs, [&](const Tab& tab) { return !tab.path && tab.title == name; });
    };
    std::size_t number = 1;
    std::string name = recovered_name(from, number);
    while (taken(name)) name = recovered_name(from, ++number);
    doc = detach_unsaved_doc(kept->second, std::move(name));
    state->kept_edits.erase(kept);
  }
  // The text gets its tab even when the store refuses it: it is still in memory, and the copy
  // it came from stays in the store.
  auto stored = [&] {
    auto writing = lock(shell.write_lock);
    return store_unsaved(shell.unsaved_dir, doc);
  }();
  {
    auto state = lock(shell.state);
    add_recovered_tab(shell, *state, doc, std::nullopt, focus);
  }
  if (!stored) {
    return std::unexpected(control_error(ErrorCode::None, fmt::format("Cannot store the copy {} as an untitled tab: {}",
                                                                      doc.key, stored.error().display())));
  }
  return {};
}

}  // namespace tv::app
