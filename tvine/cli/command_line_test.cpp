/*
 * Checks the argument parser and the small word parsers on literal inputs, with no process or app
 * involved. Parser cases go through `parse`, and errors are compared as whole `CliError` values,
 * so a right message of the wrong kind also fails. Tables hold the edge cases; the longer checks
 * read single fields of the record.
 */
#include "tvine/cli/command_line.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tv::cli {
namespace {

// Taking a vector lets the tests write brace lists. `args` ends with this call, which is fine
// because the record returned owns its strings.
std::expected<CommandLine, CliError> parse(std::vector<std::string> args) {
  return parse_args(args);
}

TEST(ParseArgs, ReadsWordsFlagsAndValues) {
  // Words and options are mixed on purpose: the lone `-` between two options must still land in
  // `words`, and the options around the words must not end them.
  const auto line = parse({"open", "a.md", "--create", "--focus", "--front", "--mode", " Table ", "--right", "b.md",
                           "--json", "--claude", "--codex", "--claude", "-", "--line", "+7", "--file", "--x", "-?"});
  ASSERT_TRUE(line) << line.error().message;
  EXPECT_EQ(line->words, (std::vector<std::string>{"open", "a.md", "-"}));
  EXPECT_TRUE(line->create && line->front && line->json && line->help);
  EXPECT_EQ(line->focus, true);
  EXPECT_EQ(line->mode, "table");
  EXPECT_EQ(line->place, (PlaceOption{"right", "b.md"}));
  // The parser keeps the second `claude`; dropping repeats is left to the command.
  EXPECT_EQ(line->agents, (std::vector<std::string>{"claude", "codex", "claude"}));
  EXPECT_EQ(line->line, 7);
  EXPECT_EQ(line->file, "--x");  // a value option takes the next argument whatever it is
}

TEST(ParseArgs, EdgeCases) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: parses
  };
  // 99999999999999999999 does not fit in 64 bits and gets the same message as "x". `--mode=` has a
  // value, the empty text, so it is an unknown mode and not a missing value. The byte 0xFF appears
  // in the message as the three bytes of the replacement character.
  const Case cases[] = {
      {{"--", "--json"}, ""},
      {{"open", "a.md", "--mode"}, "Option --mode needs a value: markdown, plain, or table."},
      {{"open", "a.md", "--mode="}, "Unknown view mode \"\". Use markdown, plain, or table."},
      {{"open", "a.md", "--mode=Plain"}, ""},
      {{"open", "--mode", "code"}, "Unknown view mode \"code\". Use markdown, plain, or table."},
      {{"scroll", "--line", "0"}, "Option --line needs a line number from 1."},
      {{"scroll", "--line", "x"}, "Option --line needs a line number from 1."},
      {{"scroll", "--line", "99999999999999999999"}, "Option --line needs a line number from 1."},
      {{"scroll", "--line"}, "Option --line needs a value."},
      {{"replace", "--old"}, "Option --old needs a value."},
      {{"open", "a", "--with", "b", "--with", "c"}, "Give only one of --right, --left, --above, --below, and --with."},
      {{"open", "a", "--left", "b", "--below", "c"}, "Give only one of --right, --left, --above, --below, and --with."},
      {{"open", "--focus", "--focus"}, ""},
      {{"open", "--focus", "--no-focus"}, "Give only one of --focus and --no-focus."},
      {{"--no-focus", "--focus", "--no-focus"}, "Give only one of --focus and --no-focus."},
      {{"tabs", "--instance=dev"}, "Unknown option --instance=dev."},
      {{"tabs", "--JSON"}, "Unknown option --JSON."},
      {{"tabs", "-x"}, "Unknown option -x."},
      {{"read", "\xff.md"}, "The argument \xEF\xBF\xBD.md is not valid UTF-8."},
  };
  for (const auto& c : cases) {
    const auto line = parse(c.args);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the check fails, so `error()` is not called on a
      // record that parsed.
      EXPECT_TRUE(line) << c.args.front() << ": " << line.error().message;
    } else {
      ASSERT_FALSE(line) << c.error;
      EXPECT_EQ(line.error(), usage_error(c.error));
    }
  }
}

TEST(ParseArgs, KeepsTheLastValueAndTakesAnOptionAsAValue) {
  auto line = parse({"--", "--json"});
  // After `--` the option is a word, and the flag of the same name must stay unset.
  EXPECT_EQ(line->words, std::vector<std::string>{"--json"});
  EXPECT_FALSE(line->json);

  // Both spellings of `--mode` fill one field, so the later `--mode=markdown` replaces `plain`.
  // The empty argument counts as a word.
  line = parse({"open", "--mode", "plain", "--mode=markdown", "--at", "1", "--at", "end", "", "--no-focus"});
  EXPECT_EQ(line->mode, "markdown");
  EXPECT_EQ(line->at, "end");
  EXPECT_EQ(line->focus, false);
  EXPECT_EQ(line->words, (std::vector<std::string>{"open", ""}));

  // --new becomes the value of --old; b.txt is then a word.
  line = parse({"replace", "--old", "--new", "b.txt"});
  EXPECT_EQ(line->old_text, "--new");
  EXPECT_FALSE(line->new_text);
  EXPECT_EQ(line->words, (std::vector<std::string>{"replace", "b.txt"}));
}

TEST(ParsePlace, LineAndColumnFromOne) {
  struct Case {
    std::string text;
    std::optional<Place> place;
  };
  // An absent column reads as 1, but an empty one, as in "12:", refuses the place. Zero is refused
  // on either side of the colon, and so is a space, since the text is not trimmed.
  const Case cases[] = {
      {"12", Place{12, 1}}, {"12:5", Place{12, 5}}, {"+3", Place{3, 1}},  {"+3:+4", Place{3, 4}},
      {"0", std::nullopt},  {"12:", std::nullopt},  {":5", std::nullopt}, {"1:2:3", std::nullopt},
      {"", std::nullopt},   {"-1", std::nullopt},   {"1:0", std::nullopt}, {"1.5", std::nullopt},
      {"++1", std::nullopt}, {" 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_place(c.text), c.place) << c.text;
  EXPECT_EQ(parse_places(std::vector<std::string>{"1", "2:3"}), (std::vector<Place>{{1, 1}, {2, 3}}));
  // The good "1" is not returned alone: one bad element empties the whole result.
  EXPECT_EQ(parse_places(std::vector<std::string>{"1", "x"}), std::nullopt);
}

TEST(Words, ModesActionsFullAndNumbers) {
  // The view mode ignores case and outer white space, unlike the insert words and window actions
  // below, where `End` and `Show` are refused.
  EXPECT_EQ(parse_view_mode("\tMARKDOWN\n"), "markdown");
  EXPECT_FALSE(parse_view_mode("tables"));
  EXPECT_TRUE(is_insert_word("cursor"));
  EXPECT_FALSE(is_insert_word("End"));
  EXPECT_EQ(parse_window_action("minimize"), "minimize");
  EXPECT_EQ(parse_window_action("Show"), std::nullopt);
  EXPECT_TRUE(is_full_word("FULL"));
  EXPECT_TRUE(is_full_word("Full"));
  EXPECT_FALSE(is_full_word("ful"));
  EXPECT_EQ(parse_number("120"), 120.0);
  EXPECT_EQ(parse_number("1.5"), 1.5);
  EXPECT_EQ(parse_number("1e2"), 100.0);
  EXPECT_EQ(parse_number("+4"), 4.0);
  EXPECT_TRUE(std::isinf(*parse_number("inf")));
  // NaN is unequal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(*parse_number("NaN")));
  EXPECT_EQ(parse_number("12px"), std::nullopt);
  EXPECT_EQ(parse_number(""), std::nullopt);
  // One sign is the limit, although "+4" and a plain negative number are both accepted.
  EXPECT_EQ(parse_number("+-1"), std::nullopt);
}

TEST(ErrorLine, PutsTheMessageOnOneLine) {
  EXPECT_EQ(error_line("plain"), "tvine: plain\n");
  // CR LF gives one space, but the LF CR before `e` is no such pair and gives two.
  EXPECT_EQ(error_line("a\r\nb\nc\rd\n\re"), "tvine: a b c d  e\n");
}

}  // namespace
}  // namespace tv::cli
