/*
 * Reads the arguments into a `CommandLine` in one pass from left to right, and holds the word and
 * number parsers that commands use on the result. An argument is tried as a plain word, then as an
 * option that stands alone, then as one that takes the next argument. The slot functions return
 * pointers into the record being filled, so one assignment serves many options. The first error
 * ends the parse and no partial record comes back. Whether the words form a known command is not
 * checked here.
 */
#include "tvine/cli/command_line.h"

#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "core/base/ascii.h"
#include "core/base/unicode.h"

namespace tv::cli {

namespace {

constexpr std::string_view mode_prefix = "--mode=";
constexpr std::string_view place_conflict_text = "Give only one of --right, --left, --above, --below, and --with.";

// The whole text must be the number: "+7" gives 7, while "1.5" stops at the dot and a value beyond
// 64 bits is an error. A minus sign still passes, so callers that count from 1 test the range
// themselves.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // After a "+" only digits may follow; from_chars would take a second sign.
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Null means that the option is not one of these. The pointer is good only while `line` stays
// where it is.
std::optional<std::string>* value_slot(CommandLine& line, std::string_view option) {
  if (option == "--file") return &line.file;
  if (option == "--old") return &line.old_text;
  if (option == "--new") return &line.new_text;
  if (option == "--at") return &line.at;
  if (option == "--heading") return &line.heading;
  return nullptr;
}

// Spelling is matched exactly, so `--JSON` is not a flag.
bool* flag_slot(CommandLine& line, std::string_view option) {
  if (option == "-h" || option == "-?" || option == "--help") return &line.help;
  if (option == "-V" || option == "--version") return &line.version;
  if (option == "--json") return &line.json;
  if (option == "--create") return &line.create;
  if (option == "--front") return &line.front;
  if (option == "--all") return &line.all;
  if (option == "--remove") return &line.remove;
  if (option == "--print") return &line.print;
  return nullptr;
}

std::optional<std::string_view> agent_of(std::string_view option) {
  if (option == "--claude") return "claude";
  if (option == "--codex") return "codex";
  if (option == "--opencode") return "opencode";
  return std::nullopt;
}

std::optional<std::string_view> place_side_of(std::string_view option) {
  for (std::string_view side : {"right", "left", "above", "below", "with"}) {
    // `--right` has 7 characters, 5 + 2. The length is compared first, so `substr(2)` never starts
    // past the end of a short option. The view returned is of the literal in the list, not of the
    // argument.
    if (option.size() == side.size() + 2 && option.starts_with("--") && option.substr(2) == side) return side;
  }
  return std::nullopt;
}

}  // namespace

std::expected<CommandLine, CliError> parse_args(std::span<const std::string> args) {
  // Done before any option is read, so bad bytes are refused after `--` too, and ahead of other
  // errors.
  for (const auto& arg : args) {
    if (!is_valid_utf8(arg)) {
      return std::unexpected(usage_error(fmt::format("The argument {} is not valid UTF-8.", utf8_lossy(arg))));
    }
  }
  CommandLine line;
  bool only_words = false;
  bool said_focus = false;
  bool said_no_focus = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_words) {
      line.words.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_words = true;
      continue;
    }
    // The empty test must come first, as `front()` needs a character. A lone `-` is a word like
    // any other.
    if (arg.empty() || arg.front() != '-' || arg == "-") {
      line.words.push_back(arg);
      continue;
    }
    // `--mode` is the one option with an `=` form; `--file=x` ends as an unknown option.
    if (arg.starts_with(mode_prefix)) {
      auto mode = parse_view_mode(std::string_view(arg).substr(mode_prefix.size()));
      if (!mode) return std::unexpected(mode.error());
      line.mode = std::move(*mode);
      continue;
    }
    if (bool* flag = flag_slot(line, arg)) {
      *flag = true;
      continue;
    }
    // `line.focus` holds just the latest choice, so two separate marks find the conflict in either
    // order. Repeating the same option is allowed.
    if (arg == "--focus" || arg == "--no-focus") {
      (arg == "--focus" ? said_focus : said_no_focus) = true;
      if (said_focus && said_no_focus) return std::unexpected(usage_error("Give only one of --focus and --no-focus."));
      line.focus = arg == "--focus";
      continue;
    }
    if (auto agent = agent_of(arg)) {
      // Order and repeats are kept; `connect_agents` drops the repeats.
      line.agents.emplace_back(*agent);
      continue;
    }

    const auto side = place_side_of(arg);
    std::optional<std::string>* slot = value_slot(line, arg);
    // Tested before the missing value, so an unknown option at the very end is called unknown
    // rather than said to need a value.
    if (!side && !slot && arg != "--mode" && arg != "--line") {
      return std::unexpected(usage_error(fmt::format("Unknown option {}.", arg)));
    }
    if (i + 1 >= args.size()) {
      if (arg == "--mode") return std::unexpected(usage_error("Option --mode needs a value: markdown, plain, or table."));
      return std::unexpected(usage_error(fmt::format("Option {} needs a value.", arg)));
    }
    // The next argument is taken whatever it looks like, even `--` or another option, and the
    // increment keeps the loop from reading it again.
    const std::string& value = args[++i];
    if (side) {
      // A second place is an error even for the same side, whereas for the slot options below the
      // last value wins.
      if (line.place) return std::unexpected(usage_error(std::string(place_conflict_text)));
      line.place = PlaceOption{std::string(*side), value};
    } else if (slot) {
      *slot = value;
    } else if (arg == "--mode") {
      auto mode = parse_view_mode(value);
      if (!mode) return std::unexpected(mode.error());
      line.mode = std::move(*mode);
    } else {
      const auto number = parse_whole_number(value);
      if (!number || *number < 1) return std::unexpected(usage_error("Option --line needs a line number from 1."));
      line.line = *number;
    }
  }
  return line;
}

std::expected<std::string, CliError> parse_view_mode(std::string_view word) {
  // " Table " becomes "table", but the error quotes the word as it was typed.
  const std::string folded = simple_lowercase(trim(word));
  for (std::string_view mode : {"markdown", "plain", "table"}) {
    if (folded == mode) return std::string(mode);
  }
  return std::unexpected(
      usage_error(fmt::format("Unknown view mode \"{}\". Use markdown, plain, or table.", word)));
}

std::optional<Place> parse_place(std::string_view text) {
  std::vector<std::int64_t> numbers;
  for (;;) {
    const auto colon = text.find(':');
    // With no colon left, `colon` is `npos` and the rest of the text is taken. "12:" leaves an
    // empty rest, which is no number, so the whole place is refused.
    const auto number = parse_whole_number(text.substr(0, colon));
    if (!number || *number < 1) return std::nullopt;
    numbers.push_back(*number);
    if (colon == std::string_view::npos) break;
    // For "1:2:3" the second colon is found when 1 and 2 are already held, so a third number is
    // never read.
    if (numbers.size() == 2) return std::nullopt;
    text.remove_prefix(colon + 1);
  }
  return Place{numbers[0], numbers.size() == 2 ? numbers[1] : 1};
}

std::optional<std::vector<Place>> parse_places(std::span<const std::string> texts) {
  std::vector<Place> places;
  for (const auto& text : texts) {
    auto place = parse_place(text);
    // One bad text discards the places already read.
    if (!place) return std::nullopt;
    places.push_back(*place);
  }
  return places;
}

bool is_insert_word(std::string_view word) {
  return word == "start" || word == "end" || word == "cursor";
}

std::optional<std::string_view> parse_window_action(std::string_view word) {
  for (std::string_view action : {"show", "activate", "minimize", "maximize", "restore"}) {
    if (word == action) return action;
  }
  return std::nullopt;
}

bool is_full_word(std::string_view text) {
  return eq_ignore_ascii_case(text, "full");
}

std::optional<double> parse_number(std::string_view text) {
  // from_chars takes a "-" but no "+"; one sign of either kind is allowed.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Once the "+" is gone, `from_chars` would read the rest of "+-1" as -1.
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12px" stops at the `p` and is refused, as is a number too large for a double.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string error_line(std::string_view message) {
  std::string line = "tvine: ";
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    // The pair is taken together so that it makes one space, not two; the bound is tested before
    // the next character is read.
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
      line.push_back(' ');
      ++i;
    } else {
      line.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
  }
  line.push_back('\n');
  return line;
}

void write_error_line(std::string_view message) {
  const std::string line = error_line(message);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tv::cli
