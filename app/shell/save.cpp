/*
 * Writes a tab's text to disk on request and brings the tab, the page and the path-keyed records
 * in line with the result. Text that has to come from the editor is fetched before a lock is
 * taken. Each write then goes through the same steps: build a job from the tab, write the file,
 * and let the tab digest the outcome. The write lock spans all three and is taken before the main
 * lock. Two of the paths release the main lock during the disk write and must look the tab up
 * again afterwards; saving under a new path holds both locks to the end.
 */
#include "app/shell/save.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/editor/editor_text.h"
#include "app/shell/close_tab.h"
#include "app/shell/document_shell.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/shell/watch_shell.h"
#include "app/start/start_tabs.h"
#include "core/base/ascii.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/documents/new_files.h"
#include "core/documents/unsaved_store.h"
#include "core/i18n/translations.h"
#include "core/settings/file_kinds.h"
#include "core/settings/view_modes.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

std::unexpected<ControlError> no_such_tab(std::string_view tab_id) {
  return std::unexpected(control_error(ErrorCode::NoSuchTab, fmt::format("No tab with id \"{}\".", tab_id)));
}

// For a tab that was there earlier in the operation and has gone since, or lost its file.
std::unexpected<ControlError> tab_closed() {
  return std::unexpected(control_error_from_key("native.shell.the_tab_closed"));
}

// The kept edits of the old path belong to the new one: stored again with the new path as
// their origin, so that the next start offers them for the file they now belong to. Kept edits
// that the new path had of their own are not dropped: they get an untitled tab, as duplicates
// do at start. The caller holds the main lock.
void move_kept_edits(Shell& shell, ShellState& state, const std::optional<std::string>& old_path,
                     const std::string& new_path) {
  // An untitled tab has no old path and so nothing to move; without an entry for the old path the
  // function ends here too, and edits kept for the new path stay as they are.
  std::optional<UnsavedDoc> moved;
  if (old_path) moved = kept_edits_remove(state.kept_edits, path_key(*old_path));
  if (!moved) return;
  // Set before storing, so the copy on disk already names the new file.
  moved->recovered_from = new_path;
  // A failed store is logged and does not stop the move: the entry in memory still goes to the new
  // path.
  if (auto stored = store_unsaved(shell.unsaved_dir, *moved); !stored) {
    log::warn(log_target, "Cannot store the kept copy {} for {}: {}", moved->key, new_path, stored.error().display());
  }
  // Inserting hands back the entry that was already under the new path, which would otherwise be
  // lost.
  std::optional<UnsavedDoc> displaced = kept_edits_insert(state.kept_edits, path_key(new_path), std::move(*moved));
  if (!displaced) return;
  std::size_t number = 1;
  const std::string from = displaced->recovered_from.value_or(new_path);
  // Compares with untitled tabs alone, as a tab with a path is not known by its stored title. If
  // the name for number 1 is taken, number 2 is tried, and so on until one is free.
  auto taken = [&](const std::string& name) {
    return std::ranges::any_of(state.tabs.tabs, [&](const Tab& tab) { return !tab.path && tab.title == name; });
  };
  std::string name = recovered_name(from, number);
  while (taken(name)) name = recovered_name(from, ++number);
  const UnsavedDoc detached = detach_unsaved_doc(*displaced, std::move(name));
  // The tab holds the text either way; a copy the store refused stays kept in its old form and
  // comes back at the next start.
  if (auto stored = store_unsaved(shell.unsaved_dir, detached); !stored) {
    log::warn(log_target, "Cannot store the copy {} as an untitled tab: {}", detached.key, stored.error().display());
  }
  (void)add_recovered_tab(shell, state, detached, std::nullopt, false);
}

}  // namespace

// A snapshot: the lock is gone on return, so the version may have risen by the time the caller
// uses it.
std::optional<std::uint64_t> tab_version(Shell& shell, std::string_view tab_id) {
  auto state = lock(shell.state);
  const Tab* tab = find_tab(state->tabs.tabs, tab_id);
  if (!tab) return std::nullopt;
  return tab->version;
}

// Reads through a pointer into the shell's state, so the caller keeps the main lock; the error
// returned is a copy.
std::optional<ControlError> tab_error(const Tab* tab) {
  if (!tab) return std::nullopt;
  return tab->error;
}

// Both kinds of caller take the same route and differ in how a failure is told: the user mostly
// gets a status, an agent an error with a message.
std::expected<SaveStatus, ControlError> save_tab_to_file(Shell& shell, std::string_view tab_id, bool by_user) {
  {
    // A short look before the page is asked, so a missing tab or file is reported without waiting
    // for an answer.
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return no_such_tab(tab_id);
    if (!tab->path) {
      if (by_user) return SaveStatus::NotSaved;
      return std::unexpected(control_error(ErrorCode::None, "The tab has no file yet. Give a path to save it."));
    }
  }
  // Taken before the page is asked: an outside change that arrives meanwhile raises it.
  const std::optional<std::uint64_t> version = tab_version(shell, tab_id);
  std::string text;
  if (by_user) {
    auto read = read_editor_text_quiet(shell, tab_id, save_read_timeout);
    if (!read) return SaveStatus::NotSaved;
    text = std::move(*read);
  } else {
    auto read = editor_read_text(shell, tab_id, save_read_timeout);
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
  }

  bool changed_on_disk = false;
  bool settled = false;
  {
    // Held from preparing the job until its outcome is recorded, so no other write that takes this
    // lock can come in between.
    auto writing = lock(shell.write_lock);
    WriteJob job;
    {
      // The lock was released while the page answered, so the tab is looked up anew; an earlier
      // pointer could dangle.
      auto state = lock(shell.state);
      Tab* tab = find_tab(state->tabs.tabs, tab_id);
      if (!tab) return tab_closed();
      // The version taken before the read goes along. Say it was 3 and an outside change made it 4
      // while the page was answering: the text may lack that change, so it must not be written
      // over it.
      auto prepared = prepare_save(*tab, std::move(text), version);
      if (!prepared) {
        // Any refusal other than a missing file is treated as a change on disk, and the write is
        // skipped.
        if (prepared.error() == NoSave::NoFile) return tab_closed();
        changed_on_disk = true;
      } else {
        job = std::move(*prepared);
      }
    }
    if (!changed_on_disk) {
      // Runs without the main lock, so a slow disk does not block those who need the state.
      const WriteOutcome written = write_document_file(job);
      auto state = lock(shell.state);
      Tab* tab = find_tab(state->tabs.tabs, tab_id);
      if (!tab) return tab_closed();
      const DocumentOutcome outcome = finish_document_write(*tab, job, written);
      // The page must be shown the text that came from outside, or the editor would go on from an
      // outdated one.
      if (const auto* external = outcome.as<DocumentEvent::External>()) {
        send_external_text(shell, state->closing, *external);
      }
      // A clash can also surface during the write itself, and is then reported like one found
      // before it.
      changed_on_disk = outcome.took_disk_text;
      settled = outcome.settled;
    }
  }

  if (changed_on_disk) {
    if (by_user) return SaveStatus::ChangedOnDisk;
    return std::unexpected(control_error(
        ErrorCode::ChangedOnDisk,
        "Not saved. Another program changed this file just before your save. The tab now holds that change as well, "
        "and auto save writes the result. Read the tab again before you edit it."));
  }
  // Both locks were released after the write, so the tab may have closed even though its file was
  // written.
  auto state = lock(shell.state);
  Tab* tab = find_tab(state->tabs.tabs, tab_id);
  if (!tab) return tab_closed();
  if (settled) {
    tab->dirty = false;
    send_tab_state(shell, *state);
    return SaveStatus::Saved;
  }
  if (by_user) return SaveStatus::NotSaved;
  // The error recorded on the tab says more than the general one, which serves when none is
  // recorded or its message is empty.
  if (auto error = tab_error(tab); error && !error->message.empty()) return std::unexpected(std::move(*error));
  return std::unexpected(control_error_from_key("native.shell.the_write_failed"));
}

// Checks and the write come first, and the tab takes the new path after the write has succeeded,
// so a failure leaves it at its old file.
std::expected<void, ControlError> save_as(Shell& shell, std::string_view tab_id, std::string_view new_path,
                                          std::optional<std::string> text) {
  if (!text) {
    auto read = editor_read_text(shell, tab_id, save_read_timeout);
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
  }
  auto checked = require_absolute_path(new_path);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::string path = std::move(*checked);

  // Both held to the end: the folder is made and the file written under the main lock.
  auto writing = lock(shell.write_lock);
  auto state = lock(shell.state);
  // The tab's own path is allowed, which makes this a plain overwrite of its file.
  if (const Tab* other = find_tab_by_path(state->tabs.tabs, path); other && other->id != tab_id) {
    return std::unexpected(control_error_from_key("native.shell.x_is_open_in_another", {{"path", path}}));
  }
  if (const auto folder = document_folder(path)) {
    if (auto made = create_folder_chain(*folder); !made) return std::unexpected(control_error_from_io(made.error()));
  }
  Tab* tab = find_tab(state->tabs.tabs, tab_id);
  if (!tab) return tab_closed();
  // A tab with a file keeps its format under the new name; an untitled one starts from the
  // default.
  const TextFormat format = tab->path ? tab->format : TextFormat{};
  const WriteJob job = write_job_for_path(*tab, path, *text, format);
  const WriteOutcome written = write_document_file(job);
  const DocumentOutcome outcome = finish_document_write(*tab, job, written);
  if (const auto* failed = outcome.as<DocumentEvent::WriteFailed>()) {
    return std::unexpected(control_error(ErrorCode::None, fmt::format("{}\n{}", path, failed->error)));
  }

  // Copied before the path is overwritten below, because the extension check, the watch and the
  // view mode still need it.
  const std::optional<std::string> old_path = tab->path;
  const bool moved = !old_path || !same_path(*old_path, path);
  tab->disk_text = job.text;
  tab->utf16_len = utf16_length(job.text);
  if (moved) {
    tab->path = path;
    tab->title.clear();
  }
  tab->dirty = false;
  // The text is now this file's: a later save as proposes its name, not the name of the file
  // its edits once came from.
  tab->recovered_from.reset();
  forget_unsaved_copy(shell, *tab);
  const std::optional<std::string> folder = document_folder(path);
  send_to_page(
      shell.editor,
      Json{{"type", "saved"}, {"docId", tab->id}, {"path", path}, {"dir", folder ? Json(*folder) : Json(nullptr)}});

  // Letter case is ignored: a.md to b.MD keeps the mode, a.md to b.csv takes the default for csv.
  // An untitled tab counts as having no extension, so saving it as notes.md sets the mode too.
  if (!eq_ignore_ascii_case(old_path ? extension_of(*old_path) : std::string_view(), extension_of(path))) {
    (void)apply_tab_mode(*tab, default_view_mode(path));
    send_to_page(shell.editor, mode_message(*tab));
  }

  if (moved) {
    move_kept_edits(shell, *state, old_path, path);
    {
      auto watcher = lock_watcher(shell);
      // There may be no watcher at all; the save then goes on without one.
      if (*watcher) {
        if (old_path) unwatch_file(**watcher, *old_path);
        watch_file(**watcher, path);
      }
    }
    if (old_path) move_view_mode(state->view_modes, *old_path, path);
  }
  schedule_settings_save(shell);
  send_tab_state(shell, *state);
  return {};
}

// Unlike a save on request, this neither asks the page nor passes a version, so an earlier outside
// change does not stop it.
std::expected<std::optional<DocumentOutcome>, ControlError> replace_tab_text(Shell& shell, std::string_view tab_id,
                                                                             std::string_view text) {
  auto writing = lock(shell.write_lock);
  WriteJob job;
  {
    auto state = lock(shell.state);
    Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return no_such_tab(tab_id);
    if (!tab->path) return std::nullopt;
    job = write_job_for_path(*tab, *tab->path, text, tab->format);
  }
  const WriteOutcome written = write_document_file(job);
  // The tab may have closed during the write; the file is then written, yet the caller gets an
  // error.
  auto state = lock(shell.state);
  Tab* tab = find_tab(state->tabs.tabs, tab_id);
  if (!tab) return no_such_tab(tab_id);
  DocumentOutcome outcome = finish_document_write(*tab, job, written);
  if (const auto* external = outcome.as<DocumentEvent::External>()) {
    send_external_text(shell, state->closing, *external);
  }
  return outcome;
}

}  // namespace tv::app
