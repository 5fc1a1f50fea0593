/*
 * Renames a tab's file within its folder and carries what is recorded under the old path over to
 * the new one. checked_file_name turns the requested name into a usable one or an error.
 * rename_tab_file then refuses taken names, lets write_old_file save the page's text, moves the
 * file and updates the tab, the watcher, the page and the settings. Locks are taken in the order
 * write lock, state, watcher; the state is free during the wait for the page and the write.
 */
#include "app/shell/rename_tab_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "app/editor/editor_text.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/shell/watch_shell.h"
#include "core/base/ascii.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/documents/document_file.h"
#include "core/documents/tab_write.h"
#include "core/i18n/translations.h"
#include "core/settings/file_kinds.h"
#include "core/settings/view_modes.h"
#include "core/watch/watcher.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";
constexpr std::chrono::seconds editor_timeout{10};
constexpr std::size_t max_name_bytes = 255;

// Names that Windows keeps for devices: a file so named could not be copied to a Windows disk.
constexpr std::array<std::string_view, 22> reserved_stems{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool forbidden_character(char c) {
  // The cast matters where char is signed: the bytes of a letter such as é (0xC3 0xA9) would be
  // negative there, count as below 0x20 and be refused.
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("\"*:<>?|").find(c) != std::string_view::npos;
}

std::string stem_of(std::string_view name) {
  // Cut at the first dot, not the last, so "aux.tar.gz" gives "aux"; blanks before the dot go too,
  // so "con .txt" gives "con".
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '\t')) stem.remove_suffix(1);
  return std::string(trim(stem));
}

ControlError tab_closed() {
  return control_error_from_key("native.shell.the_tab_closed");
}

ControlError rename_failed(const IoError& error, const std::string& file_name) {
  if (is_already_exists(error))
    return control_error_from_key("native.shell.x_already_exists_in_this", {{"file_name", file_name}});
  return control_error_from_io(error);
}

// The last write of the old file with the editor's text. Nothing is locked on entry; on success
// the write lock is handed back still held, so that no write of this tab runs before the move.
std::expected<RankedGuard<NoData>, ControlError> write_old_file(Shell& shell, std::string_view tab_id) {
  std::uint64_t version = 0;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return std::unexpected(tab_closed());
    // Taken before the page is asked: an outside change during the wait then leaves the text with
    // an older version, which prepare_save can refuse.
    version = tab->version;
  }
  auto text = editor_read_text(shell, tab_id, editor_timeout);
  if (!text) return std::unexpected(std::move(text.error()));

  auto writing = lock(shell.write_lock);
  WriteJob job;
  {
    auto state = lock(shell.state);
    Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return std::unexpected(tab_closed());
    auto prepared = prepare_save(*tab, std::move(*text), version);
    // A text made before an outside change is merged by the page; the file keeps what it has.
    if (!prepared) return writing;
    job = std::move(*prepared);
  }
  const WriteOutcome written = write_document_file(job);
  auto state = lock(shell.state);
  // Looked up anew, since the state was unlocked during the write and the tab may have been closed
  // or moved in the list.
  Tab* tab = find_tab(state->tabs.tabs, tab_id);
  if (!tab) return std::unexpected(tab_closed());
  const DocumentOutcome outcome = finish_document_write(*tab, job, written);
  // After an outside change the page gets that text and the rename goes on; a failed write stops
  // it, because the file lacks the editor's text.
  if (const auto* external = outcome.as<DocumentEvent::External>()) {
    send_external_text(shell, state->closing, *external);
    return writing;
  }
  if (outcome.as<DocumentEvent::WriteFailed>()) {
    if (tab->error) return std::unexpected(*tab->error);
    return std::unexpected(control_error_from_key("native.shell.the_write_failed"));
  }
  return writing;
}

}  // namespace

std::expected<std::string, ControlError> checked_file_name(std::string_view requested, std::string_view old_name) {
  const std::string_view name = trim(requested);
  if (name.empty()) return std::unexpected(control_error_from_key("native.rename.the_name_is_empty"));
  if (name.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(control_error_from_key("native.rename.give_a_file_name_not"));
  }
  if (std::ranges::any_of(name, forbidden_character)) {
    return std::unexpected(control_error_from_key("native.rename.file_names_cannot_contain"));
  }
  // This also refuses "." and "..", which name folders.
  if (name.ends_with('.')) return std::unexpected(control_error_from_key("native.rename.the_name_cannot_end_with"));
  std::string final_name(name);
  if (extension_of(final_name).empty()) {
    const std::string_view old_extension = extension_of(old_name);
    final_name += old_extension.empty() ? std::string_view(".md") : old_extension;
  }
  const std::string stem = stem_of(final_name);
  // Compared without regard to case and after the extension is added: "nul" has become "nul.md"
  // and is refused, while "console.md" passes.
  if (std::ranges::any_of(reserved_stems,
                          [&](std::string_view reserved) { return eq_ignore_ascii_case(stem, reserved); })) {
    return std::unexpected(control_error_from_key("native.rename.windows_does_not_allow_x", {{"stem", stem}}));
  }
  // Counted in bytes with the extension included: a name of 253 bytes plus ".md" makes 256, one
  // too many.
  if (final_name.size() > max_name_bytes)
    return std::unexpected(control_error_from_key("native.rename.the_name_is_too_long"));
  return final_name;
}

std::expected<void, ControlError> rename_tab_file(Shell& shell, std::string_view tab_id, std::string_view name) {
  return rename_tab_file(shell, tab_id, name, {});
}

std::expected<void, ControlError> rename_tab_file(Shell& shell, std::string_view tab_id, std::string_view name,
                                                  const std::function<void()>& before_rename) {
  std::string old_path;
  std::string folder;
  bool deleted_on_disk = false;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab)
      return std::unexpected(control_error(ErrorCode::NoSuchTab, fmt::format("No tab with id \"{}\".", tab_id)));
    auto tab_dir = tab_folder(*tab);
    if (!tab->path || !tab_dir) return std::unexpected(control_error_from_key("native.shell.the_tab_has_no_file"));
    old_path = *tab->path;
    folder = std::move(*tab_dir);
    deleted_on_disk = tab->deleted_on_disk;
  }
  const std::string old_name(file_name_of(old_path));
  auto file_name = checked_file_name(name, old_name);
  if (!file_name) return std::unexpected(std::move(file_name.error()));
  const std::string new_path = join_path(folder, *file_name);
  if (new_path == old_path) return {};

  // A new spelling that same_path takes for the old path skips both checks, which could otherwise
  // meet the tab's own file and refuse the rename.
  if (!same_path(old_path, new_path)) {
    if (sys::stat(new_path)) {
      return std::unexpected(
          control_error_from_key("native.shell.x_already_exists_in_this", {{"file_name", *file_name}}));
    }
    // Held only to the end of this block, because write_old_file takes the state lock itself.
    auto state = lock(shell.state);
    if (find_tab_by_path(state->tabs.tabs, new_path)) {
      return std::unexpected(
          control_error_from_key("native.shell.x_is_open_in_another_2", {{"file_name", *file_name}}));
    }
  }

  std::optional<RankedGuard<NoData>> writing;
  if (!deleted_on_disk) {
    auto written = write_old_file(shell, tab_id);
    if (!written) return std::unexpected(std::move(written.error()));
    writing.emplace(std::move(*written));
  } else {
    // Only the lock is taken for a deleted file, since a save could create it again. The look at
    // old_path below then ends the rename unless the file is back.
    writing.emplace(lock(shell.write_lock));
  }
  if (!sys::stat(old_path)) {
    return std::unexpected(control_error_from_key("native.shell.x_is_not_on_disk", {{"", utf8_lossy(old_name)}}));
  }
  if (before_rename) before_rename();

  {
    // Locked over the move and the updates, so that no other holder of this lock finds the tab
    // with a path that is gone.
    auto state = lock(shell.state);
    {
      auto watchers = lock_watcher(shell);
      if (*watchers) unwatch_file(**watchers, old_path);
      // The check of new_path above may be out of date by now, so the move itself must refuse to
      // replace a file. If it fails, the old path is watched again.
      auto moved = rename_no_replace(old_path, new_path);
      if (!moved) {
        if (*watchers) watch_file(**watchers, old_path);
        return std::unexpected(rename_failed(moved.error(), *file_name));
      }
      if (*watchers) watch_file(**watchers, new_path);
    }
    const std::string old_key = nfc(old_path);
    const std::string new_key = nfc(new_path);
    std::ranges::replace(state->new_sheets, old_key, new_key);
    move_view_mode(state->view_modes, old_path, new_path);
    Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return std::unexpected(tab_closed());
    tab->path = new_path;
    const auto dir = document_folder(new_path);
    send_to_page(
        shell.editor,
        Json{{"type", "saved"}, {"docId", tab->id}, {"path", new_path}, {"dir", dir ? Json(*dir) : Json(nullptr)}});
    if (!same_extension(old_path, new_path)) {
      (void)apply_tab_mode(*tab, default_view_mode(new_path));
      send_to_page(shell.editor, mode_message(*tab));
    }
    // extract hands over the map node itself, so its key can be changed and the edits move along
    // without a copy.
    if (auto kept = state->kept_edits.extract(path_key(old_path))) {
      kept.key() = path_key(new_path);
      state->kept_edits.insert(std::move(kept));
    }
    schedule_settings_save(shell);
    send_tab_state(shell, *state);
  }
  // Released only now, so the next write finds the new path in the tab.
  writing.reset();
  log::info(log_target, "Renamed {} to {}", utf8_lossy(old_path), utf8_lossy(new_path));
  return {};
}

}  // namespace tv::app
