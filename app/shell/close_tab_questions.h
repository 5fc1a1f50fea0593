#pragma once
// What a close by the user asks, and the save under a new path it may lead to: the boundary
// between closing tabs and the dialogs, so that a close can be run with scripted answers.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// One close question: the in-page dialog's fields (`kind` "unsavedClose" or "deletedOnDisk",
// `name`) and the native question's texts.
struct CloseQuestion {
  Json dialog;
  std::string title;
  std::string message;
  std::string first_label;
};

struct CloseQuestions {
  // "save", "discard", or anything else for cancel.
  std::function<std::string(Shell&, const CloseQuestion&)> ask;
  // The question after the final write failed: the path and the error.
  std::function<std::string(Shell&, std::string_view, const ControlError&)> ask_after_save_failure;
  // The save dialog, then a save as of `text` (the tab, the text): the chosen path, or none when
  // the tab is gone, the dialog was cancelled or the save failed (which the user was shown).
  std::function<std::optional<std::string>(Shell&, std::string_view, const std::string&)> save_as_with_dialog;
};

// The questions as the application asks them.
[[nodiscard]] const CloseQuestions& close_questions();

// The question for an untitled tab with text, and for a tab whose file was deleted on disk.
[[nodiscard]] CloseQuestion unsaved_close_question(std::string_view name);
[[nodiscard]] CloseQuestion deleted_on_disk_question(std::string_view name);

}  // namespace tv::app
