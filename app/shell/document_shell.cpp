/*
 * Manages kept edits, unsaved text that is held both in a map of the shell state, under the key of
 * its path, and in a store on disk. `recovery_action` settles one entry: it is either thrown away
 * or turned into an untitled tab of its own. Either way the store is changed first and the map
 * second, so a failed write leaves the entry on offer. The state lock and the write lock are taken
 * in turn, not together, and `recovery_lock` spans the whole action to keep two of them apart.
 */
#include "app/shell/document_shell.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/start/start_tabs.h"
#include "core/base/paths.h"
#include "core/documents/tab_write.h"
#include "core/i18n/translations.h"
#include "core/settings/file_kinds.h"

namespace tv::app {

namespace {

ControlError no_kept_edits() {
  return control_error(ErrorCode::None, "The tab has no kept edits.");
}

}  // namespace

// Reads the offer without taking the entry out, so it can be made again. A document without a
// cause sends null, so the field is present in each offer.
std::optional<Json> disk_state_recovery(const ShellState& state, const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  const auto kept = state.kept_edits.find(path_key(*path));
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
  // Moved out before the next statement overwrites the entry: inserting B under a key that holds A
  // leaves B in the map and returns A.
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
  // The tab holds its text as the page got it, so that a page that loads again gets it too.
  tab.disk_text = doc.text;
  tab.utf16_len = utf16_length(doc.text);
  tab.had_text = !doc.text.empty();
  tab.dirty = !doc.text.empty();
  tab.view_state = std::move(view_state);
  // After the length: a table too long for the grid shows as plain text.
  if (!check_view_mode(std::nullopt, doc.mode)) (void)apply_tab_mode(tab, doc.mode);
  const std::string id = insert_tab(shell, state, std::move(tab), doc.text, std::nullopt);
  // Without `focus` the tab opens in the background, unless there is no active tab to stay on.
  if (focus || !state.tabs.active) show_tab(shell, state, id);
  schedule_settings_save(shell);
  send_tab_state(shell, state);
  return id;
}

std::optional<UnsavedDoc> kept_edits_remove(std::map<std::string, UnsavedDoc>& kept_edits, std::string_view key) {
  const auto found = kept_edits.find(std::string(key));
  if (found == kept_edits.end()) return std::nullopt;
  UnsavedDoc removed = std::move(found->second);
  kept_edits.erase(found);
  return removed;
}

std::expected<void, ControlError> open_kept_edits_separately(Shell& shell, std::string_view key, bool focus) {
  UnsavedDoc doc;
  {
    auto state = lock(shell.state);
    const auto kept = state->kept_edits.find(std::string(key));
    if (kept == state->kept_edits.end()) return std::unexpected(no_kept_edits());
    const std::string from = kept->second.recovered_from.value_or(std::string());
    auto taken = [&](const std::string& name) {
      return std::ranges::any_of(state->tabs.tabs, [&](const Tab& tab) { return !tab.path && tab.title == name; });
    };
    // Counts up from 1 until no untitled tab has the name as its title; tabs with a file are not
    // compared. If the names for 1 and 2 are taken, the tab gets the one for 3.
    std::size_t number = 1;
    std::string name = recovered_name(from, number);
    while (taken(name)) name = recovered_name(from, ++number);
    doc = detach_unsaved_doc(kept->second, std::move(name));
  }
  // Stored before the map lets go of it: a copy the store refused stays kept, in the map and in
  // the store, and is offered again.
  if (auto stored =
          [&] {
            auto writing = lock(shell.write_lock);
            return store_unsaved(shell.unsaved_dir, doc);
          }();
      !stored) {
    return std::unexpected(control_error_from_io(stored.error()));
  }
  auto state = lock(shell.state);
  (void)kept_edits_remove(state->kept_edits, key);
  add_recovered_tab(shell, *state, doc, std::nullopt, focus);
  return {};
}

std::expected<void, ControlError> recovery_action(Shell& shell, std::string_view tab_id, std::string_view action) {
  // A second action on the same entry waits here. Once the first has succeeded, it finds the entry
  // gone and is told that there are no kept edits.
  auto recovering = lock(shell.recovery_lock);
  std::string key;
  std::string store_key;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return std::unexpected(control_error_from_key("native.shell.the_tab_closed"));
    key = tab->path ? path_key(*tab->path) : std::string();
    const auto kept = state->kept_edits.find(std::string(key));
    if (kept == state->kept_edits.end()) return std::unexpected(no_kept_edits());
    // The store is addressed by the document's own key, not by the path key of the map; the copy
    // is used after the lock is gone.
    store_key = kept->second.key;
  }
  if (action == "discard") {
    if (auto removed =
            [&] {
              auto writing = lock(shell.write_lock);
              return remove_unsaved(shell.unsaved_dir, store_key);
            }();
        !removed) {
      return std::unexpected(control_error_from_io(removed.error()));
    }
    (void)kept_edits_remove(lock(shell.state)->kept_edits, key);
  } else if (action == "openSeparately") {
    if (auto opened = open_kept_edits_separately(shell, key, true); !opened) return opened;
  } else {
    return std::unexpected(control_error(ErrorCode::None, "Parameter action must be openSeparately or discard."));
  }
  // Sent only on success, and for the tab that had the kept edits, not for the new one.
  send_to_page(shell.editor, Json{{"type", "recoveryDone"}, {"docId", tab_id}});
  return {};
}

}  // namespace tv::app
