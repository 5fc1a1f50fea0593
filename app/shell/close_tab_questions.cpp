#include "app/shell/close_tab_questions.h"

#include "core/i18n/translations.h"

namespace tv::app {

namespace {

CloseQuestion question(std::string_view kind, std::string_view name, std::string_view title_key,
                       std::string_view message_key) {
  return CloseQuestion{.dialog = Json{{"kind", kind}, {"name", name}},
                       .title = translate(title_key),
                       .message = translate_with(message_key, {{"name", std::string(name)}}),
                       .first_label = translate("native.dialogs.save")};
}

}  // namespace

const CloseQuestions& close_questions() {
  // Until the dialogs reach the user, every question counts as cancelled: the tab stays open
  // with its text, which is what an unanswered question must do.
  static const CloseQuestions questions{
      .ask = [](Shell&, const CloseQuestion&) { return std::string("cancel"); },
      .ask_after_save_failure = [](Shell&, std::string_view, const ControlError&) { return std::string("cancel"); },
      .save_as_with_dialog = [](Shell&, std::string_view, const std::string&) -> std::optional<std::string> {
        return std::nullopt;
      },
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
