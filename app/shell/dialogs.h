#pragma once
// Questions and messages to the user, and the file pickers. While the page is ready a question
// is an in-page dialog: the host sends `dialog` and the asking thread waits for the page's
// `dialogResult`, one dialog shown at a time and the others in order. Without a ready page the
// question is a native dialog over the main window. File pickers are always native.
//
// Every function here blocks its caller until the user answered: call it from a worker thread
// (a call on the main thread runs the native dialog there), never with one of the shell's locks
// held. The dialogs lock is taken alone, never together with the main lock.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/framework/dialogs.h"
#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// The choices of a question.
inline constexpr std::string_view choice_save = "save";
inline constexpr std::string_view choice_discard = "discard";
inline constexpr std::string_view choice_cancel = "cancel";

// Asks the page the dialog `message` (an object with `kind` and its fields; `type` and `dialogId`
// are added) and waits for its answer, without a time limit. None at once when the page is not
// ready or the calling thread may not wait for the page, decided under the dialogs lock so that a page that connects
// anew cannot lose the dialog (the caller asks natively instead); "cancel" when the dialog ends unanswered (the page
// was replaced, or the reply channel closed).
[[nodiscard]] std::optional<std::string> try_ask_in_page(Shell& shell, Json message);

// `try_ask_in_page`, with "cancel" for a page that is not ready.
[[nodiscard]] std::string ask_in_page(Shell& shell, Json message);

// The page's answer `choice` to the dialog `dialog_id`: it reaches the thread that asks when that
// dialog is the one shown, and the next waiting dialog goes to the page; any other id is ignored.
void deliver_dialog_result(Shell& shell, std::string_view dialog_id, std::string_view choice);

// A new page connected (a reload, or a replaced web process): the dialogs of the old page cannot
// be answered there, so the shown one and every waiting one are answered "cancel", which keeps
// tabs and text. Runs `connect` (which marks the page not ready) under the dialogs lock, so no
// dialog is asked of the old page after it.
void end_page_dialogs(Shell& shell, const std::function<void()>& connect);

// A native question with the title, the message and, left to right, "Cancel", "Don't save" and
// `first_label` (the default). "save", "discard" or "cancel" (Escape, or closing the dialog).
[[nodiscard]] std::string ask_question(Shell& shell, std::string_view title, std::string_view message,
                                       std::string_view first_label);

// A question whose answer decides whether text is kept: the in-page dialog `message` when the
// page is ready, else the native question with `title`, `text` and `first_label`. The choice as
// the page sent it, or "save", "discard" or "cancel".
[[nodiscard]] std::string ask_in_page_or_natively(Shell& shell, Json message, std::string_view title,
                                                  std::string_view text, std::string_view first_label);

// "Cannot save": the path and the error, and whether to save it somewhere else. In the page when
// it is ready (the choice as the page sent it), else natively.
[[nodiscard]] std::string ask_after_save_failure(Shell& shell, std::string_view path, const ControlError& error);

// The filters of the open and save dialogs: all supported kinds, one per group of the file-kind
// table, then all files.
[[nodiscard]] std::vector<tvfw::FileFilter> document_file_filters();

// The native open dialog for one file or several, starting in the active tab's folder. Absolute
// paths; empty when cancelled.
[[nodiscard]] std::vector<std::string> pick_files_to_open(Shell& shell, bool multiple);

// The native save dialog for the tab, then `save_as` with `text` under the chosen path. None when
// the tab is gone, the dialog was cancelled or the save failed (told as "Cannot save").
[[nodiscard]] std::optional<std::string> save_as_with_dialog(Shell& shell, std::string_view tab_id, std::string text);

// Save as: the tab's text from the editor, then `save_as_with_dialog`. A silent editor is told
// as "Cannot save" and gives none.
[[nodiscard]] std::optional<std::string> save_as_flow(Shell& shell, std::string_view tab_id);

// The native folder dialog "Folder for new sheets", starting in `start` when it is a local
// absolute path of a folder.
[[nodiscard]] std::optional<std::string> pick_folder(Shell& shell, std::optional<std::string> start);

// Shows a native message dialog over the main window; the chosen button's index, none when it
// was closed. The error messages' native road.
[[nodiscard]] std::optional<std::size_t> show_native_message(Shell& shell, tvfw::MessageDialogSpec spec);

namespace testing {

enum class FilePicker { Open, Save, Folder };

// Stand-ins for the native dialogs, run on the asking thread in place of the screen's; an empty
// function shows that kind on the screen again.
struct NativeDialogs {
  std::function<std::optional<std::size_t>(const tvfw::MessageDialogSpec&)> message;
  std::function<std::vector<std::string>(FilePicker, const tvfw::FileDialogSpec&)> files;
};
void answer_native_dialogs(NativeDialogs dialogs);

}  // namespace testing

}  // namespace tv::app
