/*
 * Takes text typed in the page to where it is kept. For a tab with a path, `apply_editor_change`
 * prepares a write job under the main lock, writes the file without that lock, then locks again to
 * record the result; `handle_doc_outcome` turns an outcome into messages for the page. Text of an
 * untitled tab goes through `keep_unsaved_text` into the unsaved store instead. Where both locks
 * are needed, the write lock is taken before the main lock.
 */
#include "app/shell/edits.h"

#include <utility>

#include <fmt/format.h>

#include "app/shell/watch_shell.h"
#include "app/start/test_hooks.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/documents/unsaved_store.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

}  // namespace

// Returns an empty outcome when there is nothing to report: the tab is gone or untitled, the text
// was typed over an older version (3 when the tab is at 4), or the file is deleted on disk.
// Without `version` that comparison is skipped.
DocumentOutcome apply_editor_change(Shell& shell, std::string_view tab_id, std::string text,
                                    std::optional<std::uint64_t> seq, std::optional<std::uint64_t> version) {
  // Held across the whole compare and write: a second change of the document waits until the
  // first has written, so that the comparison with the disk sees this process's latest write.
  auto writing = lock(shell.write_lock);
  WriteJob job;
  {
    // Released before the write, so users of the shell's state do not wait for the disk.
    auto state = lock(shell.state);
    Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab || !tab->path) return {};
    // Typed over a text that an outside change has since replaced: the page merges that change
    // and sends the result again.
    if (version && *version < tab->version) return {};
    text = normalize_line_endings(std::move(text));
    tab->utf16_len = utf16_length(text);
    if (tab->deleted_on_disk) {
      // Typing does not bring a deleted file back: the text waits, unacknowledged, until the
      // file is there again.
      tab->failed_text = std::move(text);
      tab->pending_seq = seq;
      return {};
    }
    job = make_write_job(*tab, *tab->path, std::move(text), tab->format, WriteKind::Edit, seq);
  }
  test_hooks::wait_while_writes_held();
  const WriteOutcome written = write_document_file(job);
  auto state = lock(shell.state);
  // Looked up again because the tabs may have changed while the lock was free, which makes the
  // earlier pointer unusable. If the tab closed meanwhile, the result is dropped.
  Tab* tab = find_tab(state->tabs.tabs, tab_id);
  if (!tab) return {};
  DocumentOutcome outcome = finish_document_write(*tab, std::move(job), written);
  // Sent while the state is still locked, then cleared from the outcome so that
  // `handle_doc_outcome` does not send it a second time. `external` points into the outcome and
  // must not be used after that.
  if (const auto* external = outcome.as<DocumentEvent::External>()) {
    send_external_text(shell, state->closing, *external);
    outcome.event = std::monostate{};
  }
  return outcome;
}

// Called with the main lock held. Empty text deletes the stored copy and drops its key; other text
// is stored under the tab's key, which is made on first need and then reused.
void keep_unsaved_text(Shell& shell, ShellState& state, std::string_view tab_id, std::string text) {
  Tab* tab = find_tab(state.tabs.tabs, tab_id);
  if (!tab || tab->path) return;
  text = normalize_line_endings(std::move(text));
  tab->utf16_len = utf16_length(text);
  if (!text.empty()) tab->had_text = true;
  tab->dirty = !text.empty();
  tab->disk_text = text;
  if (text.empty()) {
    // The key leaves the tab before the delete, so a failed delete is only logged and the next
    // text gets a new key.
    const std::optional<std::string> key = std::exchange(tab->unsaved_key, std::nullopt);
    if (!key) return;
    if (auto removed = remove_unsaved(shell.unsaved_dir, *key); !removed) {
      log::warn(log_target, "Cannot delete the unsaved copy {}: {}", *key, removed.error().display());
    }
    // The settings name untitled tabs by their keys.
    schedule_settings_save(shell);
    return;
  }
  const bool new_key = !tab->unsaved_key;
  if (new_key) tab->unsaved_key = new_unsaved_key();
  const UnsavedDoc copy{.key = *tab->unsaved_key,
                        .name = tab->title,
                        .mode = tab->mode,
                        .text = std::move(text),
                        .recovered_from = tab->recovered_from,
                        .base = std::nullopt,
                        .cause = std::nullopt};
  // A failed store leaves the key and the text in the tab and shows as its error; the next
  // successful store clears it.
  if (auto stored = store_unsaved(shell.unsaved_dir, copy); !stored) {
    log::warn(log_target, "Cannot store the unsaved copy {}: {}", copy.key, stored.error().display());
    tab->error = control_error_from_io(stored.error());
  } else {
    tab->error.reset();
  }
  if (new_key) schedule_settings_save(shell);
}

// Takes the main lock itself for an outside change, so the caller must not hold it. An outcome
// without an event does nothing.
void handle_doc_outcome(Shell& shell, const DocumentOutcome& outcome, std::uint64_t page_load) {
  if (const auto* external = outcome.as<DocumentEvent::External>()) {
    auto state = lock(shell.state);
    send_external_text(shell, state->closing, *external);
  } else if (const auto* written = outcome.as<DocumentEvent::Written>()) {
    send_to_page_load(shell.editor, page_load,
                      Json{{"type", "written"}, {"docId", written->tab_id}, {"seq", written->seq}});
  } else if (const auto* failed = outcome.as<DocumentEvent::WriteFailed>()) {
    // The code is added to the log line only, as in " (os error 28)"; the page gets the error text
    // without it.
    const std::string code = failed->os_code ? fmt::format(" (os error {})", *failed->os_code) : std::string();
    log::warn(log_target, "Write failed for {}: {}{}", failed->path, failed->error, code);
    Json message = Json::object();
    message["type"] = "writeFailed";
    message["docId"] = failed->tab_id;
    message["seq"] = failed->ack_seq ? Json(*failed->ack_seq) : Json(nullptr);
    message["error"] = failed->error;
    send_to_page_load(shell.editor, page_load, std::move(message));
  }
}

}  // namespace tv::app
