#pragma once
// What the commands print for an answer of the app: the `--json` line, or a short text for
// people and for agents that read text. Each returns the whole text to write, line feeds
// included.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/strict_json.h"

namespace tv::cli {

// null or missing → "", a string → itself, anything else → its compact JSON (3, 1.5).
[[nodiscard]] std::string value_text(const Json* value);
[[nodiscard]] std::string member_text(const Json& object, std::string_view name);

// The answer on one line; an object gets `focused_tab` as its last member `focusedTab`.
[[nodiscard]] std::string json_output(const Json& answer, const std::optional<Json>& focused_tab);

// "t2  notes.md  [markdown] (unsaved)  /w/notes.md"
[[nodiscard]] std::string tab_line(const Json& tab);

[[nodiscard]] std::string opened_text(const Json& answer);
// "new {}", "renamed {}": the word and the tab line of the answer's `tab`.
[[nodiscard]] std::string tab_answer_text(std::string_view word, const Json& answer);
[[nodiscard]] std::string mode_text(const Json& answer);
[[nodiscard]] std::string tabs_text(const Json& answer);
[[nodiscard]] std::string panes_text(const Json& answer);
// The `text` member exactly, nothing added.
[[nodiscard]] std::string read_text(const Json& answer);
[[nodiscard]] std::string outline_text(const Json& answer);
[[nodiscard]] std::string selection_text(const Json& answer);
[[nodiscard]] std::string selected_text(std::span<const std::string> place_words);
[[nodiscard]] std::string scrolled_text(const Json& answer);
[[nodiscard]] std::string replaced_text(const Json& answer);
[[nodiscard]] std::string inserted_text(std::string_view text);
[[nodiscard]] std::string set_text_text(std::string_view tab_id, std::string_view text);
[[nodiscard]] std::string settings_text(const Json& settings);
[[nodiscard]] std::string zoom_text(const Json& settings);
[[nodiscard]] std::string theme_text(const Json& answer);
[[nodiscard]] std::string width_text(const Json& answer);

// `zoom` × 100 rounded half away from zero; 100 without a number.
[[nodiscard]] long long zoom_percent(const Json& settings);
// UTF-16 code units: a character above U+FFFF counts 2.
[[nodiscard]] std::size_t utf16_length(std::string_view text);

}  // namespace tv::cli
