#pragma once
// The command line of `tvine`: the arguments as a `CommandLine` record, the error of a command,
// and the small word parsers the commands share.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv::cli {

enum class CliErrorKind {
  Usage,    // the command line is wrong: shown with " Run tvine help."
  Failure,  // well formed, but it did not succeed; the link's last error code may say why
};

struct CliError {
  CliErrorKind kind;
  std::string message;

  friend bool operator==(const CliError&, const CliError&) = default;
};

[[nodiscard]] inline CliError usage_error(std::string message) {
  return CliError{CliErrorKind::Usage, std::move(message)};
}
[[nodiscard]] inline CliError failure(std::string message) {
  return CliError{CliErrorKind::Failure, std::move(message)};
}

// A place option: `right`, `left`, `above`, `below` or `with`, and the tab text after it.
struct PlaceOption {
  std::string side;
  std::string tab;

  friend bool operator==(const PlaceOption&, const PlaceOption&) = default;
};

struct CommandLine {
  std::vector<std::string> words;  // the first is the command word
  bool json = false;
  bool create = false;
  bool front = false;
  bool version = false;
  bool help = false;
  bool all = false;
  bool remove = false;
  bool print = false;
  std::optional<bool> focus;
  std::optional<std::string> mode;  // canonical view-mode word
  std::optional<PlaceOption> place;
  std::optional<std::string> file;
  std::optional<std::string> old_text;  // --old
  std::optional<std::string> new_text;  // --new
  std::optional<std::string> at;
  std::optional<std::string> heading;
  std::optional<std::int64_t> line;
  std::vector<std::string> agents;

  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// The process's arguments (without the program name) as a record; every error is a usage error.
// An argument that is not valid UTF-8 is refused: with its bytes replaced it would name another
// file than the one given.
[[nodiscard]] std::expected<CommandLine, CliError> parse_args(std::span<const std::string> args);

// `markdown`, `plain` or `table` after trimming and lower-casing `word`.
[[nodiscard]] std::expected<std::string, CliError> parse_view_mode(std::string_view word);

// A place `line[:column]`, both from 1.
struct Place {
  std::int64_t line;
  std::int64_t column;

  friend bool operator==(const Place&, const Place&) = default;
};
[[nodiscard]] std::optional<Place> parse_place(std::string_view text);
// Every element a place, or none at all.
[[nodiscard]] std::optional<std::vector<Place>> parse_places(std::span<const std::string> texts);

// `start`, `end` or `cursor`, exactly; anything else is tried as a place.
[[nodiscard]] bool is_insert_word(std::string_view word);
// `show`, `activate`, `minimize`, `maximize` or `restore`, exactly.
[[nodiscard]] std::optional<std::string_view> parse_window_action(std::string_view word);
// `full` in any ASCII case.
[[nodiscard]] bool is_full_word(std::string_view text);
// A decimal floating-point literal, `inf` and `NaN` included.
[[nodiscard]] std::optional<double> parse_number(std::string_view text);

// "tvine: {message}" and a line feed, each CR LF and then each other CR or LF made one space.
[[nodiscard]] std::string error_line(std::string_view message);
// Writes `error_line` on standard error.
void write_error_line(std::string_view message);

}  // namespace tv::cli
