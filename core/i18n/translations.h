#pragma once
// Texts that the host shows to the user, looked up by key in the current user-interface
// language (English or German), and the translated form of control errors.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/control_error.h"
#include "core/i18n/translation_table.h"

namespace tv {

// The German table; read at the first German lookup, like `english_table`.
[[nodiscard]] const TranslationTable& german_table();

// The process-wide user-interface language: true means German. False until the application
// entry sets it. Read at every lookup that uses the current language; a lookup racing a change
// may use either language.
[[nodiscard]] bool ui_language_german();
void set_ui_language_german(bool german);

// The language to store in `ui_language_german`, from the `language` setting ("system", "en" or
// "de") and the first of the system's preferred languages (none when there is none). "de" and
// "en" (exactly) decide alone; anything else follows the system tag: German when its part
// before the first "-", "_" or "." is "de" in any case (de-AT, de_CH.UTF-8, DE), else English.
[[nodiscard]] bool ui_language_is_german(std::string_view setting, std::optional<std::string_view> system_language);

// The text of `key` in German when `german` is true and the German table has it, else in
// English, else the key itself. Never fails.
[[nodiscard]] std::string translate(std::string_view key, bool german);
// The same in the current user-interface language.
[[nodiscard]] std::string translate(std::string_view key);
// The lookup rule over given tables (`german` null for an English lookup).
[[nodiscard]] std::string translate_in(std::string_view key, const TranslationTable* german,
                                       const TranslationTable& english);

// `translate` in the current language, with the placeholders filled (`fill_placeholders`).
[[nodiscard]] std::string translate_with(std::string_view key, std::span<const TextArgument> arguments);
[[nodiscard]] inline std::string translate_with(std::string_view key, std::initializer_list<TextArgument> arguments) {
  return translate_with(key, std::span<const TextArgument>(arguments.begin(), arguments.size()));
}

// The error every user-facing failure of the document shell, the dialogs and the control
// methods is made with: its message is the English text of `key` with the arguments filled in
// (that is what agents read), and it keeps the key and the arguments, so the user interface can
// show it in its own language later. No error code.
[[nodiscard]] ControlError control_error_from_key(std::string_view key, std::vector<TextArgument> arguments = {});

// The error's text in the current user-interface language: its key translated and filled with
// its arguments, or, for an error without a key, its message.
[[nodiscard]] std::string control_error_text(const ControlError& error);

}  // namespace tv
