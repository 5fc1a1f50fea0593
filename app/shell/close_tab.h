#pragma once
// Closing a tab without losing its text: the latest text is read from the page, a file tab's
// file is written one last time, and the user is asked (an agent refused) where text would be
// lost otherwise. The user closing the last tab quits; an agent leaves a fresh untitled tab.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/close_tab_questions.h"
#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/documents/tab.h"

namespace tv::app {

// Who closes: the user (the page, the menu, the keyboard) is asked; an agent, the replacing
// of a pristine untitled tab and the start-up's dropping of the empty start tab are not.
enum class CloseBy { User, Agent };

enum class CloseOutcome {
  Closed,
  // The user cancelled, the tab is gone or already closing, or a save as did not save.
  LeftOpen,
  // The final write found the file changed by another program (a close by the user only): the
  // tab holds the disk's text and the page got `external` with reason "close".
  LeftOpenAfterOutsideChange,
};

// What `remove_tab` left.
enum class RemovedTab { TabsRemain, LastByUser, LastOtherwise };

// How long a close waits for the page to load, and then for each of its answers.
inline constexpr std::chrono::seconds close_read_timeout{3};

// Closes the tab with every check; an agent gets `unsavedText`, `changedOnDisk`, the deleted
// file's refusal or the write's error where the user would be asked. Called without the
// shell's locks; may wait on a question without a time limit.
[[nodiscard]] std::expected<CloseOutcome, ControlError> try_close_tab(Shell& shell, std::string_view tab_id,
                                                                      CloseBy by,
                                                                      const CloseQuestions& questions = close_questions());

// Takes the tab out of the list and the panes, forgets its unsaved copy, stops watching its
// file, remembers its table sizes and its path for reopening (an empty new sheet is deleted
// instead), tells the page and shows the next tab. The caller holds the main lock.
RemovedTab remove_tab(Shell& shell, ShellState& state, std::string_view tab_id, CloseBy by);

// Deletes the tab's copy in the unsaved store, when it has one; a failure is logged.
void forget_unsaved_copy(Shell& shell, Tab& tab);

// The next tab id from `cursor` on that is not `keep`, moving the cursor past it; none at the
// end of the list.
[[nodiscard]] std::optional<std::string> next_other_tab_id(const TabList& tabs, std::size_t& cursor,
                                                           std::string_view keep);

}  // namespace tv::app
