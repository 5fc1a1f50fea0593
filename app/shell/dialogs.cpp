/*
 * Puts questions and file pickers in front of the user and hands the answer back to the thread
 * that asked. A question first tries the page: it becomes the current dialog or joins the queue in
 * `shell.dialogs`, and its thread sleeps on a channel until `deliver_dialog_result` or
 * `end_page_dialogs` sends a choice. If the page cannot be asked, `ask_in_page_or_natively` puts
 * the question through `show_native_message`. Pickers go through `native_files`, and the save flow
 * hands the picked path to `save_as`. The state lock is held only to copy out what a picker needs,
 * before it opens.
 */
#include "app/shell/dialogs.h"

#include <sys/stat.h>

#include <utility>

#include <fmt/format.h>

#include "app/editor/editor_text.h"
#include "app/shell/error_message.h"
#include "app/shell/open_documents.h"
#include "app/shell/save.h"
#include "app/start/test_hooks.h"
#include "app/window/window_actions.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/documents/guard.h"
#include "core/documents/tab.h"
#include "core/i18n/translations.h"
#include "core/settings/file_kinds.h"

namespace tv::app {

namespace {

Guarded<testing::NativeDialogs>& native_stand_ins() {
  static Guarded<testing::NativeDialogs> dialogs;
  return dialogs;
}

// Sends the dialog that became current. The caller holds the dialogs lock, so dialogs reach the
// page in the order they were made current.
void send_dialog(Shell& shell, const Json& message) {
  send_to_page(shell.editor, message);
}

// Gives the result as a list for each kind of picker: `Open` may give several paths, `Save` and
// `Folder` give one or none. An empty list stands for a cancelled dialog and equally for a missing
// dialog plugin, so callers treat both as no choice.
std::vector<std::string> native_files(Shell& shell, testing::FilePicker picker, tvfw::FileDialogSpec spec) {
  // Copied out, so that the stand-in runs without the lock.
  if (const auto stand_in = lock(native_stand_ins())->files) return stand_in(picker, spec);
  const auto dialogs = shell.app.plugin<tvfw::DialogPlugin>();
  if (!dialogs) return {};
  spec.parent = main_window(shell.app);
  switch (picker) {
    case testing::FilePicker::Open: return dialogs->open_files(std::move(spec));
    case testing::FilePicker::Save: {
      auto file = dialogs->save_file(std::move(spec));
      return file ? std::vector<std::string>{std::move(*file)} : std::vector<std::string>{};
    }
    case testing::FilePicker::Folder: {
      auto folder = dialogs->pick_folder(std::move(spec));
      return folder ? std::vector<std::string>{std::move(*folder)} : std::vector<std::string>{};
    }
  }
  return {};
}

bool is_folder(std::string_view path) {
  const auto status = sys::stat(path);
  return status && S_ISDIR(status->st_mode);
}

// The file name and start folder that the save dialog proposes for the tab.
struct SaveProposal {
  std::string file_name;
  std::optional<std::string> folder;
};

// Without a recovery source, a tab with a file proposes that file's name and an untitled tab its
// title with `.md`: "Untitled 2" gives "Untitled 2.md". For an untitled tab recovered from
// `/d/notes.md`, the title "recovered_notes.md" is kept, while a title such as "Untitled 3" gives
// way to "notes.md".
SaveProposal save_proposal(const Tab& tab) {
  SaveProposal proposal;
  const bool untitled = !tab.path;
  const std::string_view source_name = tab.recovered_from ? file_name_of(*tab.recovered_from) : std::string_view();
  if (!source_name.empty()) {
    proposal.file_name = untitled && tab.title.starts_with("recovered_") ? tab.title : std::string(source_name);
  } else {
    proposal.file_name = untitled ? tab.title + ".md" : std::string(file_name_of(*tab.path));
  }
  proposal.folder = tab_folder(tab);
  if (untitled && tab.recovered_from) {
    // The source's folder replaces the one from `tab_folder` only while it still exists; otherwise
    // the earlier answer stands.
    if (auto folder = document_folder(*tab.recovered_from); folder && is_folder(*folder)) proposal.folder = folder;
  }
  return proposal;
}

}  // namespace

std::optional<std::string> try_ask_in_page(Shell& shell, Json message) {
  // The page's answer could never reach a thread that must not wait for it (the main thread, the
  // thread of the page's messages): such a thread asks natively.
  if (page_waits_refused()) return std::nullopt;
  auto [sender, answer] = make_channel<std::string>();
  {
    // This scope must end before the wait below: `deliver_dialog_result` needs the same lock to
    // send the answer.
    auto dialogs = lock(shell.dialogs);
    // Under the dialogs lock: a new page's connect, which cancels every dialog of the old page,
    // either came before (the page is not ready) or comes after (and cancels this one too).
    if (!is_page_ready(shell.editor)) return std::nullopt;
    // Counted only after the ready test, so a refused question uses up no number. The count goes
    // on when a new page connects, which keeps a late answer to an old dialog from matching a
    // newer one.
    const std::string id = "d" + std::to_string(++dialogs->next_number);
    message["type"] = "dialog";
    message["dialogId"] = id;
    test_hooks::report(fmt::format("Dialog {} asked", id));
    if (!dialogs->current) {
      // The reply is in place before the message leaves, and the lock is held across both, so even
      // an instant answer finds its dialog.
      dialogs->current = ShownDialog{.id = id, .reply = std::move(sender)};
      send_dialog(shell, message);
    } else {
      dialogs->queue.push_back(QueuedDialog{.message = std::move(message), .id = id, .reply = std::move(sender)});
    }
  }
  // A sender dropped without an answer (the page was replaced) ends the wait as cancel.
  return answer.recv().value_or(std::string(choice_cancel));
}

std::string ask_in_page(Shell& shell, Json message) {
  return try_ask_in_page(shell, std::move(message)).value_or(std::string(choice_cancel));
}

// Settles the current dialog and moves the queue on in one hold of the lock. A question asked at
// the same moment therefore never finds the place free while others wait, and cannot overtake
// them.
void deliver_dialog_result(Shell& shell, std::string_view dialog_id, std::string_view choice) {
  auto dialogs = lock(shell.dialogs);
  if (!dialogs->current || dialogs->current->id != dialog_id) return;
  // Emptied before the reply goes out, so a repeated answer finds nothing or a different id and is
  // dropped at the test above.
  const ShownDialog answered = *std::exchange(dialogs->current, std::nullopt);
  test_hooks::report(fmt::format("Dialog {} answered {}", answered.id, choice));
  (void)answered.reply.send(std::string(choice));
  if (dialogs->queue.empty()) return;
  QueuedDialog next = std::move(dialogs->queue.front());
  dialogs->queue.pop_front();
  dialogs->current = ShownDialog{.id = std::move(next.id), .reply = std::move(next.reply)};
  send_dialog(shell, next.message);
}

// Takes the shown dialog and the queue out under the lock and answers them after its release, so
// the woken threads do not run into it. With both emptied, the new page's first question is shown
// at once.
void end_page_dialogs(Shell& shell, const std::function<void()>& connect) {
  std::optional<ShownDialog> shown;
  std::deque<QueuedDialog> waiting;
  {
    auto dialogs = lock(shell.dialogs);
    connect();
    shown = std::exchange(dialogs->current, std::nullopt);
    waiting = std::exchange(dialogs->queue, {});
  }
  if (shown) {
    test_hooks::report(fmt::format("Dialog {} answered cancel for a new page", shown->id));
    (void)shown->reply.send(std::string(choice_cancel));
  }
  for (const QueuedDialog& dialog : waiting) {
    test_hooks::report(fmt::format("Dialog {} answered cancel for a new page", dialog.id));
    (void)dialog.reply.send(std::string(choice_cancel));
  }
}

std::optional<std::size_t> show_native_message(Shell& shell, tvfw::MessageDialogSpec spec) {
  if (const auto stand_in = lock(native_stand_ins())->message) return stand_in(spec);
  const auto dialogs = shell.app.plugin<tvfw::DialogPlugin>();
  if (!dialogs) return std::nullopt;
  spec.parent = main_window(shell.app);
  return dialogs->message(std::move(spec));
}

std::string ask_question(Shell& shell, std::string_view title, std::string_view message, std::string_view first_label) {
  // Left to right as GTK's own questions stand: the way out first, the default last.
  const auto chosen =
      show_native_message(shell, {.title = std::string(title),
                                  .text = std::string(message),
                                  .level = tvfw::MessageLevel::Info,
                                  .buttons = {translate("native.dialogs.cancel"),
                                              translate("native.dialogs.don_t_save"), std::string(first_label)},
                                  .parent = std::nullopt});
  // The index counts the buttons in the order given above: 2 is `first_label`, 1 is "Don't save".
  // None equals neither number and ends as cancel together with 0. A label such as "Save all"
  // still gives "save".
  if (chosen == 2) return std::string(choice_save);
  if (chosen == 1) return std::string(choice_discard);
  return std::string(choice_cancel);
}

// Only a page that could not be asked leads to the native question. A dialog lost with its page
// comes back as "cancel", which counts as an answer and is not asked a second time.
std::string ask_in_page_or_natively(Shell& shell, Json message, std::string_view title, std::string_view text,
                                    std::string_view first_label) {
  if (auto choice = try_ask_in_page(shell, std::move(message))) return std::move(*choice);
  return ask_question(shell, title, text, first_label);
}

std::string ask_after_save_failure(Shell& shell, std::string_view path, const ControlError& error) {
  Json message = Json::object();
  message["kind"] = "saveFailed";
  message["path"] = path;
  message["error"] = error.message;
  return ask_in_page_or_natively(
      shell, std::move(message), translate("native.dialogs.cannot_save"),
      translate_with("native.dialogs.x_nx_n_nsave_it", {{"path", std::string(path)}, {"error", error.message}}),
      translate("native.dialogs.save"));
}

// Entry 0 takes every extension, and the group with value g sits at g + 1, so
// `file_kind_group_names` must follow the order of the group values. A kind ".csv" in group 3 adds
// "csv" to entries 0 and 4.
std::vector<tvfw::FileFilter> document_file_filters() {
  std::vector<tvfw::FileFilter> filters;
  filters.push_back({.name = "All supported files", .extensions = {}});
  for (const std::string_view group : file_kind_group_names)
    filters.push_back({.name = std::string(group), .extensions = {}});
  for (const FileKind& kind : file_kinds) {
    const std::string extension(kind.extension.substr(1));
    filters[0].extensions.push_back(extension);
    filters[static_cast<std::size_t>(kind.group) + 1].extensions.push_back(extension);
  }
  filters.push_back({.name = "All files", .extensions = {"*"}});
  return filters;
}

std::vector<std::string> pick_files_to_open(Shell& shell, bool multiple) {
  std::optional<std::string> folder;
  {
    auto state = lock(shell.state);
    if (const Tab* tab = active_tab(state->tabs)) folder = tab_folder(*tab);
  }
  std::vector<std::string> chosen = native_files(shell, testing::FilePicker::Open,
                                                 {.title = translate("native.menu_bar.open"),
                                                  .directory = std::move(folder),
                                                  .file_name = std::nullopt,
                                                  .filters = document_file_filters(),
                                                  .multiple = multiple,
                                                  .parent = std::nullopt});
  std::vector<std::string> paths;
  for (std::string& entry : chosen) {
    if (entry.starts_with('/')) paths.push_back(std::move(entry));
  }
  return paths;
}

// `text` is fixed before the picker opens, so edits made while it is up are not part of it. The
// tab may also close in that time, which is why `save_as` gets the id and not the pointer found
// under the lock.
std::optional<std::string> save_as_with_dialog(Shell& shell, std::string_view tab_id, std::string text) {
  SaveProposal proposal;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return std::nullopt;
    proposal = save_proposal(*tab);
  }
  std::vector<std::string> chosen = native_files(shell, testing::FilePicker::Save,
                                                 {.title = translate("native.menu_bar.save_as"),
                                                  .directory = std::move(proposal.folder),
                                                  .file_name = std::move(proposal.file_name),
                                                  .filters = document_file_filters(),
                                                  .multiple = false,
                                                  .parent = std::nullopt});
  if (chosen.empty()) return std::nullopt;
  std::string path = std::move(chosen.front());
  if (auto saved = save_as(shell, tab_id, path, std::move(text)); !saved) {
    show_error_message(shell, translate("native.dialogs.cannot_save"), saved.error().message);
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> save_as_flow(Shell& shell, std::string_view tab_id) {
  // Read before the picker opens, so an editor that stays silent past the timeout is reported
  // before the user picks a name.
  auto text = read_editor_text_quiet(shell, tab_id, save_read_timeout);
  if (!text) {
    show_error_message(shell, translate("native.dialogs.cannot_save"),
                       translate("native.dialogs.the_editor_did_not_answer"));
    return std::nullopt;
  }
  return save_as_with_dialog(shell, tab_id, std::move(*text));
}

std::optional<std::string> pick_folder(Shell& shell, std::optional<std::string> start) {
  // `is_folder` comes last, so it looks at the disk only for an absolute path that
  // `check_local_path` did not object to. A start that fails a test is dropped, and the dialog
  // still opens.
  if (start && !(start->starts_with('/') && !check_local_path(*start, never_permit()) && is_folder(*start))) {
    start.reset();
  }
  std::vector<std::string> chosen = native_files(shell, testing::FilePicker::Folder,
                                                 {.title = translate("native.dialogs.folder_for_new_sheets"),
                                                  .directory = std::move(start),
                                                  .file_name = std::nullopt,
                                                  .filters = {},
                                                  .multiple = false,
                                                  .parent = std::nullopt});
  if (chosen.empty()) return std::nullopt;
  return std::move(chosen.front());
}

void testing::answer_native_dialogs(NativeDialogs dialogs) {
  *lock(native_stand_ins()) = std::move(dialogs);
}

}  // namespace tv::app
