#include "app/shell/quit.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/editor/editor_text.h"
#include "app/settings/settings_saver.h"
#include "app/shell/edits.h"
#include "app/shell/watch_shell.h"
#include "app/start/test_hooks.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/documents/tab_write.h"
#include "core/documents/unsaved_store.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

std::vector<std::string> tab_ids(Shell& shell, bool with_path) {
  auto state = lock(shell.state);
  std::vector<std::string> ids;
  for (const Tab& tab : state->tabs.tabs) {
    if (tab.path.has_value() == with_path) ids.push_back(tab.id);
  }
  return ids;
}

void keep_untitled_text(Shell& shell, const std::string& tab_id) {
  auto text = read_editor_text_quiet(shell, tab_id, quit_read_timeout);
  // Without an answer the copy of the page's last `changed` stays as it is.
  if (!text) return;
  auto state = lock(shell.state);
  keep_unsaved_text(shell, *state, tab_id, std::move(*text));
}

// The file's text that the tab's text was last based on: the tab's read when it came after the
// last write, else the last write, else the read.
std::optional<std::string> base_text(const Tab& tab) {
  if (tab.disk_text_latest && tab.disk_text) return tab.disk_text;
  if (tab.written_text) return tab.written_text;
  return tab.disk_text;
}

std::string file_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

// The text to keep, and the version it is based on.
struct QuitText {
  std::string text;
  std::optional<std::uint64_t> version;
};

// The page's text, else the text held back, else the text of the last failed write (which is
// written against the file as that write knew it).
std::optional<QuitText> text_to_keep(const Tab& tab, std::optional<std::string> editor_text,
                                     std::optional<std::uint64_t> version) {
  if (editor_text) return QuitText{std::move(*editor_text), version};
  if (tab.failed_text) {
    const bool failed = tab.failed_write && tab.failed_write->text == *tab.failed_text;
    return QuitText{*tab.failed_text, failed ? tab.failed_write->version : version};
  }
  if (tab.failed_write) return QuitText{tab.failed_write->text, tab.failed_write->version};
  return std::nullopt;
}

// Writes the text to the tab's file with the rules of a save; none when the file holds it now,
// else why it did not get it.
std::optional<UnsavedCause> write_for_quit(Shell& shell, const std::string& tab_id, const QuitText& kept) {
  auto writing = lock(shell.write_lock);
  WriteJob job;
  {
    auto state = lock(shell.state);
    Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return UnsavedCause::WriteFailed;
    auto prepared = prepare_save(*tab, kept.text, kept.version);
    if (!prepared) return prepared.error() == NoSave::Stale ? UnsavedCause::ChangedOnDisk : UnsavedCause::WriteFailed;
    job = std::move(*prepared);
  }
  const WriteOutcome written = write_document_file(job);
  auto state = lock(shell.state);
  Tab* tab = find_tab(state->tabs.tabs, tab_id);
  if (!tab) return UnsavedCause::WriteFailed;
  const DocumentOutcome outcome = finish_document_write(*tab, std::move(job), written);
  if (const auto* external = outcome.as<DocumentEvent::External>()) {
    send_external_text(shell, state->closing, *external);
  }
  if (outcome.settled) return std::nullopt;
  if (outcome.took_disk_text) return UnsavedCause::ChangedOnDisk;
  return UnsavedCause::WriteFailed;
}

void keep_recovery_copy(Shell& shell, const std::string& path, const std::string& mode, std::string text,
                        std::optional<std::string> base, UnsavedCause cause) {
  text = normalize_line_endings(std::move(text));
  if (text.empty()) return;
  const UnsavedDoc copy{.key = new_unsaved_key(),
                        .name = file_name_of(path),
                        .mode = mode,
                        .text = std::move(text),
                        .recovered_from = path,
                        .base = std::move(base),
                        .cause = cause};
  if (auto stored = store_unsaved(shell.unsaved_dir, copy); !stored) {
    log::warn(log_target, "Cannot keep the text of {} as a recovery copy: {}", path, stored.error().display());
    return;
  }
  log::warn(log_target, "Kept the text of {} as a recovery copy: the file did not get it.", path);
}

void keep_file_text(Shell& shell, const std::string& tab_id) {
  std::optional<std::string> base;
  std::uint64_t version = 0;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return;
    base = base_text(*tab);
    version = tab->version;
  }
  std::optional<std::string> editor_text = read_editor_text_quiet(shell, tab_id, quit_read_timeout);
  std::optional<QuitText> kept;
  bool deleted = false;
  std::string path;
  std::string mode;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab || !tab->path) return;
    kept = text_to_keep(*tab, std::move(editor_text), version);
    if (!kept) return;
    deleted = tab->deleted_on_disk;
    path = *tab->path;
    mode = tab->mode;
  }
  // A deleted file is not brought back by quitting: the user deleted it, or another program did.
  const std::optional<UnsavedCause> cause = deleted ? UnsavedCause::FileDeleted : write_for_quit(shell, tab_id, *kept);
  if (!cause) return;
  keep_recovery_copy(shell, path, mode, std::move(kept->text), std::move(base), *cause);
}

}  // namespace

void keep_texts_for_quit(Shell& shell) {
  shell.exiting.store(true);
  test_hooks::report(fmt::format("Quit work on {}", current_thread_name()));
  for (const std::string& id : tab_ids(shell, false)) keep_untitled_text(shell, id);
  for (const std::string& id : tab_ids(shell, true)) keep_file_text(shell, id);
  // At once: the process ends after this, and the next start finds the tabs as they are now.
  save_settings(shell);
}

}  // namespace tv::app
