/*
 * Closes a tab in three stages: the close is marked in the shell state, decided without the main
 * lock, and carried out under that lock. The decision takes the newest text from the page or the
 * tab and goes one of three ways, for a tab without a file, a deleted file, or a file that gets a
 * final write. Questions go to the user alone; a close by anyone else gets an error instead. Just
 * the outcome Closed removes the tab, and panes, watcher, settings and page then follow.
 */
#include "app/shell/close_tab.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/editor/editor_text.h"
#include "app/shell/save.h"
#include "app/shell/tabs_panes.h"
#include "app/shell/watch_shell.h"
#include "core/base/log.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/documents/pane_layout.h"
#include "core/documents/tab_write.h"
#include "core/documents/unsaved_store.h"
#include "core/i18n/translations.h"
#include "core/settings/closed_tables.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

using CloseResult = std::expected<CloseOutcome, ControlError>;

void erase_id(std::vector<std::string>& ids, std::string_view id) {
  std::erase(ids, id);
}

// Follows symbolic links, so a link to a folder counts; a path that cannot be examined does not.
bool is_folder(std::string_view path) {
  auto info = sys::stat(path);
  return info && S_ISDIR(info->st_mode);
}

std::unexpected<ControlError> unsaved_text_refusal(std::string_view title) {
  return std::unexpected(control_error(
      ErrorCode::UnsavedText,
      fmt::format("{} has unsaved text and no file, so it stays open. Save it to a path first, or ask the user to "
                  "close it.",
                  title)));
}

std::unexpected<ControlError> deleted_file_refusal(std::string_view title) {
  return std::unexpected(control_error(
      ErrorCode::None, fmt::format("The file of {} was deleted, and its text is nowhere else, so the tab stays open. "
                                   "Save it to a path first, or ask the user to close it.",
                                   title)));
}

std::unexpected<ControlError> changed_on_disk_refusal() {
  return std::unexpected(control_error(ErrorCode::ChangedOnDisk,
                                       "Not closed. Another program changed this file just before your close. The tab "
                                       "now holds that change as well. Read the tab again, then close it."));
}

// Save as of the text: closed when it saved.
CloseOutcome closed_if_saved_as(Shell& shell, std::string_view tab_id, const std::string& text,
                                const CloseQuestions& questions) {
  return questions.save_as_with_dialog(shell, tab_id, text) ? CloseOutcome::Closed : CloseOutcome::LeftOpen;
}

// The two kinds of caller differ on emptied sheets: after "abc" was typed and deleted, the text is
// empty but `had_text` is true, so the user's close goes through without a question and another
// caller's is refused.
CloseResult close_untitled(Shell& shell, std::string_view tab_id, bool by_user, std::string text, bool had_text,
                           const std::string& title, const CloseQuestions& questions) {
  if (!by_user) {
    // Typed and deleted again still counts: the unsaved store may hold a copy of the text.
    if (!text.empty() || had_text) return unsaved_text_refusal(title);
    return CloseOutcome::Closed;
  }
  if (text.empty()) return CloseOutcome::Closed;
  activate_tab(shell, tab_id);
  const std::string choice = questions.ask(shell, unsaved_close_question(title));
  if (choice == "discard") return CloseOutcome::Closed;
  if (choice == "save") return closed_if_saved_as(shell, tab_id, text, questions);
  // An answer other than "discard" or "save" keeps the tab, so a dismissed question loses nothing.
  return CloseOutcome::LeftOpen;
}

CloseResult close_deleted(Shell& shell, std::string_view tab_id, bool by_user, const std::string& text,
                          const std::string& title, const std::optional<std::string>& folder,
                          const CloseQuestions& questions) {
  if (!by_user) {
    if (!text.empty()) return deleted_file_refusal(title);
    return CloseOutcome::Closed;
  }
  activate_tab(shell, tab_id);
  const std::string choice = questions.ask(shell, deleted_on_disk_question(title));
  if (choice == "discard") return CloseOutcome::Closed;
  if (choice != "save") return CloseOutcome::LeftOpen;
  // The old path can be written again just while its folder exists. If the folder is gone, or the
  // write does not settle, the user gets to choose another path below.
  if (folder && is_folder(*folder)) {
    auto written = replace_tab_text(shell, tab_id, text);
    if (written && *written && (*written)->settled) return CloseOutcome::Closed;
  }
  return closed_if_saved_as(shell, tab_id, text, questions);
}

// The final write of a file tab whose file is there, with the rules of a save.
CloseResult close_with_final_write(Shell& shell, std::string_view tab_id, bool by_user, const std::string& text,
                                   std::optional<std::uint64_t> version, const CloseQuestions& questions) {
  bool changed_on_disk = false;
  bool settled = false;
  ControlError error;
  std::string path;
  {
    // Held from the preparation to the finish, so that no other holder of this lock writes in
    // between. It is taken before the state lock; taking the two in the opposite order elsewhere
    // could deadlock.
    auto writing = lock(shell.write_lock);
    WriteJob job;
    {
      auto state = lock(shell.state);
      Tab* tab = find_tab(state->tabs.tabs, tab_id);
      if (!tab) return CloseOutcome::LeftOpen;
      auto prepared = prepare_save(*tab, text, version);
      if (!prepared) {
        if (prepared.error() == NoSave::NoFile) return CloseOutcome::LeftOpen;
        // Having no file is handled above; any other refusal to prepare the save is treated as an
        // outside change, and nothing is written.
        changed_on_disk = true;
      } else {
        job = std::move(*prepared);
      }
    }
    if (!changed_on_disk) {
      // The file is written without the state lock, so a slow disk does not block the rest of the
      // shell. The tab may go away meanwhile, which is why it is looked up again below.
      const WriteOutcome written = write_document_file(job);
      auto state = lock(shell.state);
      Tab* tab = find_tab(state->tabs.tabs, tab_id);
      if (!tab) return CloseOutcome::LeftOpen;
      const DocumentOutcome outcome = finish_document_write(*tab, std::move(job), written);
      if (const auto* external = outcome.as<DocumentEvent::External>()) {
        send_external_text(shell, state->closing, *external);
      }
      changed_on_disk = outcome.took_disk_text;
      settled = outcome.settled;
      // The error and the path are copied while the lock is held, because the tab must not be
      // touched after it. An empty recorded message is replaced by a general one, so the question
      // always has a reason to show.
      if (!settled && !changed_on_disk) {
        auto recorded = tab_error(tab);
        error = recorded && !recorded->message.empty() ? std::move(*recorded)
                                                        : control_error_from_key("native.shell.the_write_failed");
        path = tab->path.value_or(std::string());
      }
    }
  }
  // Both locks are released by now, so the questions below do not hold up other work. An outside
  // change is checked before `settled`: the tab then holds text the caller has not seen, and must
  // stay open.
  if (changed_on_disk) {
    if (by_user) return CloseOutcome::LeftOpenAfterOutsideChange;
    return changed_on_disk_refusal();
  }
  if (settled) return CloseOutcome::Closed;
  if (!by_user) return std::unexpected(std::move(error));
  activate_tab(shell, tab_id);
  const std::string choice = questions.ask_after_save_failure(shell, path, error);
  if (choice == "discard") return CloseOutcome::Closed;
  if (choice == "save") return closed_if_saved_as(shell, tab_id, text, questions);
  return CloseOutcome::LeftOpen;
}

// What the close decides on, taken from the tab under the main lock after the page was read.
struct CloseSnapshot {
  bool untitled = false;
  bool deleted_on_disk = false;
  bool had_text = false;
  std::string title;
  std::optional<std::string> folder;
  // None: a file tab with nothing to write.
  std::optional<std::string> text;
  // The version that `text` is based on; the final write hands it to the save preparation together
  // with the text.
  std::optional<std::uint64_t> version;
};

std::optional<CloseSnapshot> snapshot_for_close(const Tab& tab, std::optional<std::string> editor_text,
                                                std::optional<std::uint64_t> version) {
  CloseSnapshot snapshot{.untitled = !tab.path,
                         .deleted_on_disk = tab.deleted_on_disk,
                         .had_text = tab.had_text,
                         .title = tab.path ? tab_display_name(tab) : tab.title,
                         .folder = tab_folder(tab),
                         .text = std::nullopt,
                         .version = version};
  if (!tab.path) {
    // An untitled tab gets a text in every case, if need be an empty one; the caller reads it
    // without a check.
    snapshot.text = editor_text ? std::move(*editor_text) : tab.disk_text.value_or(std::string());
    return snapshot;
  }
  // The sources are tried from newest to oldest, and a text from an earlier write keeps that
  // write's version. If the held text and the failed write are both "ab" and that write had
  // version 3, then 3 is used even when the tab is at 5 now.
  if (editor_text) {
    snapshot.text = std::move(editor_text);
  } else if (tab.failed_text) {
    snapshot.text = tab.failed_text;
    if (tab.failed_write && tab.failed_write->text == *tab.failed_text) snapshot.version = tab.failed_write->version;
  } else if (tab.failed_write) {
    // The page gives no text and nothing is held back: the text that did not reach the file is
    // still the user's newest, and is written against the file as that write knew it.
    snapshot.text = tab.failed_write->text;
    snapshot.version = tab.failed_write->version;
  } else if (tab.deleted_on_disk && tab.disk_text) {
    // With the file gone, the text last known from disk may be the sole copy, so it is offered for
    // saving.
    snapshot.text = tab.disk_text;
  }
  return snapshot;
}

CloseResult close_listed_tab(Shell& shell, const std::string& tab_id, bool by_user, const CloseQuestions& questions) {
  // The version is read before the text. If the tab changes in between, the text goes with the
  // earlier version and does not claim to know a later one.
  const std::optional<std::uint64_t> version = tab_version(shell, tab_id);
  std::optional<std::string> editor_text = read_editor_text_quiet(shell, tab_id, close_read_timeout);
  std::optional<CloseSnapshot> snapshot;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    // Reading the page ran without the lock, so the tab may have gone since the close began.
    if (!tab) return CloseOutcome::LeftOpen;
    snapshot = snapshot_for_close(*tab, std::move(editor_text), version);
  }
  if (snapshot->untitled) {
    return close_untitled(shell, tab_id, by_user, std::move(*snapshot->text), snapshot->had_text, snapshot->title,
                          questions);
  }
  if (!snapshot->text) return CloseOutcome::Closed;
  if (snapshot->deleted_on_disk) {
    return close_deleted(shell, tab_id, by_user, *snapshot->text, snapshot->title, snapshot->folder, questions);
  }
  return close_with_final_write(shell, tab_id, by_user, *snapshot->text, snapshot->version, questions);
}

// A new sheet that is still an empty regular file goes with its tab. True when it was deleted.
bool delete_empty_new_sheet(ShellState& state, const std::string& path) {
  // The list is searched by the NFC form, so an accented letter matches whether it is one code
  // point or a letter with a combining mark. The file calls below keep the path as given.
  const std::string key = nfc(path);
  const auto sheet = std::ranges::find(state.new_sheets, key);
  if (sheet == state.new_sheets.end()) return false;
  // Unlike stat, lstat does not follow a link, so a link to an empty file is not taken for the
  // sheet and stays.
  const auto info = sys::lstat(path);
  if (!info || !S_ISREG(info->st_mode) || info->st_size != 0) return false;
  if (auto removed = sys::unlink(path); !removed) {
    log::warn(log_target, "Cannot delete the empty new sheet {}: {}", path, removed.error().display());
    return false;
  }
  // Forgotten after the deletion succeeded; a sheet that could not be deleted stays listed.
  state.new_sheets.erase(sheet);
  log::info(log_target, "Deleted the empty new sheet {}", path);
  return true;
}

}  // namespace

std::expected<CloseOutcome, ControlError> try_close_tab(Shell& shell, std::string_view tab_id, CloseBy by,
                                                        const CloseQuestions& questions) {
  const bool by_user = by == CloseBy::User;
  // A copy of its own, since the caller's view could point into the tab that is removed below.
  const std::string id(tab_id);
  {
    auto state = lock(shell.state);
    // A second close of the same tab, for example while the first still waits for an answer, ends
    // here and leaves the first one's marks alone.
    if (!find_tab(state->tabs.tabs, id) || std::ranges::find(state->closes_under_way, id) != state->closes_under_way.end()) {
      return CloseOutcome::LeftOpen;
    }
    state->closes_under_way.push_back(id);
    if (by_user) state->closing.push_back(id);
  }
  CloseResult result = close_listed_tab(shell, id, by_user, questions);
  RemovedTab removed = RemovedTab::TabsRemain;
  {
    auto state = lock(shell.state);
    // The marks go on failure too, or the tab could never be closed again. Clearing them and
    // removing the tab under one lock leaves no gap in which another close could start.
    erase_id(state->closes_under_way, id);
    erase_id(state->closing, id);
    if (result && *result == CloseOutcome::Closed) removed = remove_tab(shell, *state, id, by);
  }
  // Both follow-ups wait until the state lock is released. The user's last close quits the
  // application, while any other last close puts an untitled tab in its place.
  if (removed == RemovedTab::LastByUser) request_exit(shell.app);
  if (removed == RemovedTab::LastOtherwise) (void)open_untitled_tab(shell, true);
  return result;
}

// The caller holds the state lock. A tab that is already gone counts as TabsRemain, so it triggers
// neither the exit nor a new tab.
RemovedTab remove_tab(Shell& shell, ShellState& state, std::string_view tab_id, CloseBy by) {
  const auto index = tab_index(state.tabs.tabs, tab_id);
  if (!index) return RemovedTab::TabsRemain;
  const bool was_active = state.tabs.active == tab_id;
  Tab tab = remove_tab_at(state.tabs, *index);
  // The pane order is noted before the tab leaves, because the layout is adjusted against it; a
  // single pane needs no adjustment.
  const std::vector<std::string> before = pane_ids(state.panes);
  remove_tab_from_panes(state.panes, tab.id);
  if (before.size() > 1) normalize_layout(state.panes, before);
  forget_unsaved_copy(shell, tab);

  if (tab.path) {
    const std::string& path = *tab.path;
    {
      auto watcher = lock_watcher(shell);
      if (*watcher) unwatch_file(**watcher, path);
    }
    remember_closed_tables(state.settings.closed_tables, path, tab.view_state, closed_stamp_now());
    // A deleted sheet is not listed as recently closed, since there is no file left to reopen.
    if (!delete_empty_new_sheet(state, path)) state.recently_closed.push_back(path);
  }

  send_to_page(shell.editor, Json{{"type", "close"}, {"docId", tab.id}});
  schedule_settings_save(shell);
  if (!state.tabs.tabs.empty()) {
    if (was_active) {
      std::optional<std::string> next = focused_showing_tab(state.panes);
      if (!next || !find_tab(state.tabs.tabs, *next)) {
        // The tab that moved into the gap is next, or the new last one. With a, b and c, closing b
        // (index 1) shows c; closing c (index 2) is limited to index 1 and shows b.
        next = state.tabs.tabs[std::min(*index, state.tabs.tabs.size() - 1)].id;
      }
      show_tab(shell, state, *next);
    }
    send_tab_state(shell, state);
    return RemovedTab::TabsRemain;
  }
  state.tabs.active.reset();
  send_tab_state(shell, state);
  return by == CloseBy::User ? RemovedTab::LastByUser : RemovedTab::LastOtherwise;
}

void forget_unsaved_copy(Shell& shell, Tab& tab) {
  // The key leaves the tab before the deletion, so the tab stops referring to the copy even when
  // deleting it fails.
  const std::optional<std::string> key = std::exchange(tab.unsaved_key, std::nullopt);
  if (!key) return;
  if (auto removed = remove_unsaved(shell.unsaved_dir, *key); !removed) {
    log::warn(log_target, "Cannot delete the unsaved copy {}: {}", *key, removed.error().display());
  }
}

// Goes through the tabs one call at a time. With a, b and c, `keep` b and a cursor of 0, the calls
// give a, c and then none. The cursor is a position: a caller that removes the returned tab has to
// step it back by one, or the tab that moved up is skipped.
std::optional<std::string> next_other_tab_id(const TabList& tabs, std::size_t& cursor, std::string_view keep) {
  while (cursor < tabs.tabs.size()) {
    const std::string& id = tabs.tabs[cursor++].id;
    if (id != keep) return id;
  }
  return std::nullopt;
}

}  // namespace tv::app
