/*
 * Puts together the questions a user's close can ask and binds the three question hooks to the
 * application's real dialogs. The tab's name goes both into the fields for the page's dialog and
 * into the translated message of the native one, so either form speaks of the same tab. The hooks
 * only pass their arguments on and capture nothing.
 */
#include "app/shell/close_tab_questions.h"

#include "app/shell/dialogs.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

// The kind and name stay untranslated for the page; the name fills a placeholder in the message,
// not in the title.
CloseQuestion question(std::string_view kind, std::string_view name, std::string_view title_key,
                       std::string_view message_key) {
  return CloseQuestion{.dialog = Json{{"kind", kind}, {"name", name}},
                       .title = translate(title_key),
                       .message = translate_with(message_key, {{"name", std::string(name)}}),
                       .first_label = translate("native.dialogs.save")};
}

}  // namespace

// Built on the first call and kept until exit, so the reference outlives a close that waits long.
const CloseQuestions& close_questions() {
  // In the page when it is ready, else natively; a question lost in a page reload is "cancel",
  // which keeps the tab and its text.
  static const CloseQuestions questions{
      .ask =
          [](Shell& shell, const CloseQuestion& asked) {
            return ask_in_page_or_natively(shell, asked.dialog, asked.title, asked.message, asked.first_label);
          },
      .ask_after_save_failure = [](Shell& shell, std::string_view path,
                                   const ControlError& error) { return ask_after_save_failure(shell, path, error); },
      .save_as_with_dialog = [](Shell& shell, std::string_view tab_id,
                                const std::string& text) { return save_as_with_dialog(shell, tab_id, text); },
  };
  return questions;
}

CloseQuestion unsaved_close_question(std::string_view name) {
  return question("unsavedClose", name, "native.dialogs.save_changes", "native.dialogs.do_you_want_to_save");
}

CloseQuestion deleted_on_disk_question(std::string_view name) {
  return question("deletedOnDisk", name, "native.dialogs.file_deleted", "native.dialogs.x_was_deleted_on_disk");
}

}  // namespace tv::app
