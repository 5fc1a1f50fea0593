/*
 * Turns command-line arguments into calls on the app link and prints the answer as text or, with
 * --json, as JSON. run_command parses the arguments, answers version, help and connect itself,
 * then builds a Run and hands it to dispatch, which picks a branch by the first word. A branch
 * checks its words, reads its input, resolves its tab and makes its call, in that order, so a
 * rejected word or an unreadable input costs no call. The Run carries the focused tab that tab()
 * fell back to, and print adds it to the JSON. Errors come back as CliError values, and success is
 * status 0.
 */
#include "tvine/commands/run_command.h"

#include <cstdio>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tvine/commands/connect.h"
#include "tvine/commands/input_text.h"
#include "tvine/commands/printers.h"
#include "tvine/link/app_link.h"
#include "tvine/link/link_calls.h"

namespace tv::cli {

namespace {

// The members are views, so a row must be built from text that outlives the static table, as
// string literals do. With no lines, as for tvine window, the row prints its synopsis alone.
struct UsageRow {
  std::string_view synopsis;
  std::vector<std::string_view> lines;
};

// Built at the first call and kept until the process ends, so the reference stays valid. The order
// here is the order in print. A test compares the finished text with usage.txt, so a changed row
// needs that file changed too.
const std::vector<UsageRow>& usage_rows() {
  static const std::vector<UsageRow> rows{
      {"tvine open <files...> [--create] [--focus] [--front] [--mode markdown|plain|table]",
       {"Open files as tabs in the background, in a view mode if given.",
        "--focus shows the last file. --front also brings the window forward."}},
      {"tvine open <files...> --right|--left|--above|--below <tab>",
       {"Make a pane beside that open tab. An open file moves there."}},
      {"tvine open <files...> --with <tab>", {"Join the pane of that open tab. An open file moves there."}},
      {"tvine new [file] [--focus] [--front]", {"Make a new sheet (an empty file), in the background as an open."}},
      {"tvine tabs", {"List the open tabs and their view modes."}},
      {"tvine panes", {"Print the panes: the place of each, its tabs, and the tab it shows."}},
      {"tvine mode [tab] <markdown|plain|table>", {"Set the view mode of a tab."}},
      {"tvine read [tab]", {"Print the text of a tab."}},
      {"tvine save [tab]", {"Save a tab to its file."}},
      {"tvine close <tab>", {"Close a tab (it saves first)."}},
      {"tvine focus <tab>", {"Show a tab."}},
      {"tvine rename <tab> <name>", {"Rename the file of a tab (a file name, not a path)."}},
      {"tvine outline [tab]", {"List the headings with their line numbers."}},
      {"tvine selection [tab]", {"Print the selection: anchor, head, and the selected text."}},
      {"tvine select [tab] <line[:col]> [<line[:col]>]",
       {"Move the cursor, or select from the first to the second place."}},
      {"tvine scroll [tab] --line <n> | --heading <text>", {"Scroll to a line or a heading."}},
      {"tvine replace [tab] --old <file> --new <file> [--all]",
       {"Replace text. It must match exactly. --all replaces every match."}},
      {"tvine insert [tab] [--at start|end|cursor|<line[:col]>] [--file <file>]",
       {"Insert text (default: at the cursor)."}},
      {"tvine set-text <tab> [--file <file>]", {"Replace the whole text of that tab. Only the changed parts change."}},
      {"tvine set <key> <value>",
       {"Change one setting, for example: set colors.links blue,", "set spellcheck off, set keymap.closeTab ctrl+alt+w,",
        "set flashSeconds 3 (0 or off: no highlight)."}},
      {"tvine set --file <file>", {"Change several settings from a JSON object."}},
      {"tvine theme [system|light|dark] [blatt|papier|moos|tinte]", {"Set the theme mode, the theme, or both."}},
      {"tvine width <px|full>", {"Set the text column width (400 px or more)."}},
      {"tvine zoom <percent>", {"Set the zoom of the text, 50 to 200 (10 % steps)."}},
      {"tvine settings", {"Print the settings."}},
      {"tvine window <show|activate|minimize|maximize|restore>", {}},
      {"tvine connect [--claude] [--codex] [--opencode] [--all] [--remove]",
       {"Install the Tessaravine skill for coding agents (no option: show the state)."}},
      {"tvine connect --print", {"Print the skill (SKILL.md) for another agent."}},
      {"tvine mcp", {"Run the MCP server on stdio, for apps without a terminal."}},
      {"tvine --version", {"Print the version."}},
      {"tvine help", {"Print this text."}},
  };
  return rows;
}

// The line breaks are set by hand, since usage_text appends this as it is and wraps nothing. There
// is no line feed at the end; run_command adds it when it prints the help.
constexpr std::string_view usage_closing =
    "A tab is a tab id or a file path. The default is the focused tab: the tab that shows in the\n"
    "active pane, where the user is working. A tab that open or new makes waits in the background,\n"
    "so name it in the commands that follow, by its path or the tab id that they print.\n"
    "A window has up to 3 panes across and 3 down.\n"
    "Text for replace, insert, set-text, and set --file comes from a file or from stdin (- or no --file),\n"
    "never from an argument. Thus multi-line markdown with quotes, backticks, and backslashes stays\n"
    "exact. The text is UTF-8. A BOM goes away, and CRLF becomes LF. Edits keep the cursor of the user.\n"
    "File types: markdown (.md and more), plain text and logs (.txt, .log), data and config\n"
    "(.json, .yaml, .toml, .ini, .xml), and CSV or TSV (.csv, .tsv). The view modes are markdown\n"
    "(live preview), plain (the text as it is), and table (only .csv and .tsv). Tessaravine is not a code editor.\n"
    "Add --json to print the raw JSON result.\n"
    "With --json, tvine also prints an error that has a code as JSON on stdout.\n"
    "Tessaravine starts by itself when it does not run.\n"
    "Environment: TESSARAVINE_APP_DIR is the folder of the Tessaravine program (default: the folder of tvine).\n"
    "TESSARAVINE_INSTANCE selects a separate development instance with its own pipe and settings.\n"
    "Exit code: 0 on success, 1 on error, 3 when the user turned the action off in\n"
    "Tessaravine Settings, Agent permissions. Do not retry then. Ask the user to turn it on.";

// The column where descriptions begin. "  tvine tabs" has 12 characters, so 38 spaces follow
// before its description. An entry of 50 characters or more keeps its line to itself, and its
// description starts on the next one.
constexpr std::size_t usage_column = 50;

// Gives back the bare std::unexpected, so one return statement fits functions with different
// success types, as long as their error is a CliError.
std::unexpected<CliError> usage(std::string message) { return std::unexpected(usage_error(std::move(message))); }

// One command's run: the link, the streams and the focused tab it fell back to.
struct Run {
  // The line and the streams are borrowed and must outlive the Run; the link is owned by it.
  const CommandLine& line;
  CommandIo& io;
  AppLink link;
  // Empty until tab() falls back to the focused tab. Output that is printed as JSON takes it
  // along, so a script can see which tab was used.
  std::optional<Json> focused_tab;

  // Index 0 is the command itself and 1 its first argument. A missing word gives nullopt, which
  // tab() takes as a request for the focused tab, so an optional tab argument can be passed on
  // without a check.
  [[nodiscard]] std::optional<std::string> word(std::size_t index) const {
    if (index < line.words.size()) return line.words[index];
    return std::nullopt;
  }
  // Counts the words after the command. The subtraction is unsigned and would wrap for an empty
  // list; run_command answers that case with the help text before a Run exists.
  [[nodiscard]] std::size_t word_count() const { return line.words.size() - 1; }

  // The caller has built the text by now, even when --json makes this print the answer instead.
  void print(const Json& answer, const std::string& text) const {
    io.out(line.json ? json_output(answer, focused_tab) : text);
  }

  // A tab id, a path, or with no word the focused tab (said on standard error).
  std::expected<std::string, CliError> tab(const std::optional<std::string>& tab_word, bool open_if_needed) {
    // With no word the link picks the tab, and any notice it leaves about that choice is reported
    // here.
    if (!tab_word) {
      auto id = resolve_tab(link, std::nullopt, std::nullopt, open_if_needed);
      if (!id) return id;
      if (link.focused_tab_notice) {
        const Json notice = std::move(*link.focused_tab_notice);
        // Cleared once taken, so a later lookup on the same link does not report this notice
        // again.
        link.focused_tab_notice.reset();
        io.err(fmt::format("tvine: no tab named, used the focused tab: {}  {}  {}\n", member_text(notice, "tabId"),
                           member_text(notice, "title"), member_text(notice, "path")));
        // The first fallback of a run is the one kept for the JSON.
        if (!focused_tab) {
          Json held = Json::object();
          // The three keys are written even when the notice lacks them: a missing member becomes
          // null, and a notice that is no object gives three nulls.
          for (const std::string_view name : {"tabId", "path", "title"}) {
            const auto found = notice.is_object() ? notice.find(name) : notice.end();
            held[std::string(name)] = found == notice.end() ? Json(nullptr) : *found;
          }
          focused_tab = std::move(held);
        }
      }
      return id;
    }
    // The word is tried as a tab id first. If the app knows it, as with t2 in the tests, its id is
    // the result. If the app reports no such tab, the word goes on as a path. The third outcome,
    // Fallback, leaves the switch and searches the tab list below.
    auto outcome = resolve_tab_call(link, Json{{"tabId", *tab_word}});
    if (!outcome) return std::unexpected(outcome.error());
    switch (outcome->kind) {
      case ResolveOutcome::Kind::Tab: return std::move(outcome->tab_id);
      case ResolveOutcome::Kind::NoTab: return resolve_tab(link, std::nullopt, tab_word, open_if_needed);
      case ResolveOutcome::Kind::Fallback: break;
    }
    auto tabs = link_list_tabs(link);
    if (!tabs) return std::unexpected(tabs.error());
    const Json listed = std::move(*tabs);
    // The shape is checked before at() is used, because at() throws on a missing key. A list of
    // another shape counts as no match.
    if (listed.is_object() && listed.contains("tabs") && listed.at("tabs").is_array()) {
      for (const auto& entry : listed.at("tabs")) {
        // Compared as JSON strings, so a numeric id 5 in the list does not match the word "5".
        if (entry.is_object() && entry.contains("tabId") && entry.at("tabId") == Json(*tab_word)) return *tab_word;
      }
    }
    // No listed tab has this id, so the word is taken as a path, with the caller's choice on
    // opening it.
    return resolve_tab(link, std::nullopt, tab_word, open_if_needed);
  }
};

using Status = std::expected<int, CliError>;

// Declares name in the caller's scope as the std::expected itself, so later code reads the value
// with *name. On an error it returns from the enclosing function, whose error type must accept it.
// It expands to two statements, so it needs a braced block and cannot be the body of a bare if.
#define TRY_ASSIGN(name, expression)                             \
  auto name = (expression);                                      \
  if (!name) return std::unexpected(std::move(name).error())

// The call to the app has been made by the time this runs, as its result is the argument. The text
// function sees the answer only after a success, so it needs no error case.
Status print_answer(Run& run, const LinkResult& answer, const std::function<std::string(const Json&)>& text) {
  if (!answer) return std::unexpected(answer.error());
  run.print(*answer, text(*answer));
  return 0;
}

Status run_open(Run& run) {
  const auto& line = run.line;
  if (run.word_count() == 0) return usage("tvine open needs at least one file.");
  // Skips the command word; the rest are files. The check above makes sure that there is at least
  // one.
  OpenRequest request{.files = {line.words.begin() + 1, line.words.end()},
                      .create = line.create,
                      .focus = line.focus,
                      .front = line.front,
                      .mode = line.mode,
                      .place = std::nullopt};
  // The neighbor tab is resolved before the open call. If that fails, the function returns and no
  // file is opened.
  if (line.place) {
    TRY_ASSIGN(place, resolve_place(run.link, line.place->side, line.place->tab));
    request.place = std::move(*place);
  }
  return print_answer(run, link_open(run.link, request), opened_text);
}

Status run_mode(Run& run) {
  // The mode is the last word and the tab, if given, stands before it. "mode plain" has count 1
  // and uses the focused tab; "mode t2 plain" has count 2 and takes word 1 as the tab. The mode is
  // parsed first, so a bad one fails before the tab lookup calls the app.
  const std::size_t count = run.word_count();
  if (count < 1 || count > 2) {
    return usage("tvine mode needs a view mode (markdown, plain, or table), and optionally a tab before it.");
  }
  TRY_ASSIGN(mode, parse_view_mode(*run.word(count)));
  TRY_ASSIGN(tab, run.tab(count == 2 ? run.word(1) : std::nullopt, false));
  return print_answer(run, link_set_view_mode(run.link, *tab, *mode), mode_text);
}

// read, save, outline and selection: an optional tab, opened when no tab shows it.
Status run_tab_read(Run& run, std::string_view command) {
  // Without a second word this is the focused tab; the true lets a path that no tab shows be
  // opened.
  TRY_ASSIGN(tab, run.tab(run.word(1), true));
  if (command == "read") {
    auto answer = link_editor(run.link, *tab, "read");
    if (!answer) return std::unexpected(answer.error());
    // Chooses the form before building it, so with --json the plain text is not made.
    run.io.out(run.line.json ? json_output(*answer, run.focused_tab) : read_text(*answer));
    return 0;
  }
  if (command == "save") {
    // Names the resolved tab id, not the word that was typed: with no word and t5 focused it
    // prints "saved t5".
    return print_answer(run, link_save(run.link, *tab), [&](const Json&) { return fmt::format("saved {}\n", *tab); });
  }
  if (command == "outline") return print_answer(run, link_editor(run.link, *tab, "outline"), outline_text);
  // What is left is selection, because dispatch sends four commands here and three are handled
  // above.
  return print_answer(run, link_editor(run.link, *tab, "getSelection"), selection_text);
}

Status run_select(Run& run) {
  // A copy without the command word, since a leading tab word is taken out below.
  std::vector<std::string> words(run.line.words.begin() + 1, run.line.words.end());
  std::optional<std::string> tab_word;
  if (!words.empty() && !parse_place(words.front())) {
    tab_word = words.front();
    words.erase(words.begin());
  }
  const auto places = parse_places(words);
  // Fails for a bad place, for none and for more than two. "select t2 0" ends here, as 0 is not
  // accepted as a line.
  if (!places || places->empty() || places->size() > 2) {
    return usage("tvine select needs a place line[:column], and optionally a second place for a range.");
  }
  TRY_ASSIGN(tab, run.tab(tab_word, true));
  // With one place there is no head, and the request carries the anchor alone.
  const std::optional<Place> head = places->size() == 2 ? std::optional<Place>((*places)[1]) : std::nullopt;
  return print_answer(run, link_select(run.link, *tab, places->front(), head),
                      [&](const Json&) { return selected_text(words); });
}

Status run_scroll(Run& run) {
  // The two are equal when both options are given or both are missing, so exactly one of them
  // passes.
  if (run.line.line.has_value() == run.line.heading.has_value()) {
    return usage("tvine scroll needs --line <n> or --heading <text>.");
  }
  TRY_ASSIGN(tab, run.tab(run.word(1), true));
  // With --heading there is no line number, and 1 merely fills the argument.
  return print_answer(run, link_scroll_to(run.link, *tab, run.line.heading, run.line.line.value_or(1)), scrolled_text);
}

Status run_replace(Run& run) {
  const auto& line = run.line;
  if (!line.old_text || !line.new_text) {
    return usage("tvine replace needs --old <file> and --new <file>. One of them can be - for stdin.");
  }
  // Standard input can be read to its end once, so it cannot supply both texts.
  if (*line.old_text == "-" && *line.new_text == "-") return usage("Only one of --old and --new can come from stdin.");
  TRY_ASSIGN(old_text, read_input_text(line.old_text, "the old text", run.io.input_fd));
  // Checked before the new text is read, so an empty old text fails without waiting for standard
  // input when --new is a dash.
  if (old_text->empty()) return std::unexpected(usage_error("The old text must not be empty."));
  TRY_ASSIGN(new_text, read_input_text(line.new_text, "the new text", run.io.input_fd));
  // Resolved after both texts are read, because resolving may open a file, and a failed read
  // should not leave that behind.
  TRY_ASSIGN(tab, run.tab(run.word(1), true));
  return print_answer(run, link_replace(run.link, *tab, *old_text, *new_text, line.all), replaced_text);
}

Status run_insert(Run& run) {
  // Without --at the text goes in at the cursor.
  Json at = "cursor";
  if (const auto& word = run.line.at) {
    if (is_insert_word(*word)) {
      at = *word;
    } else if (const auto place = parse_place(*word)) {
      at = position_json(place->line, place->column);
    } else {
      return usage("Option --at needs start, end, cursor, or line[:column].");
    }
  }
  TRY_ASSIGN(text, read_input_text(run.line.file, "the text to insert", run.io.input_fd));
  TRY_ASSIGN(tab, run.tab(run.word(1), true));
  // The text is still needed after the call, to count what was inserted.
  return print_answer(run, link_insert(run.link, *tab, *text, std::move(at)),
                      [&](const Json&) { return inserted_text(*text); });
}

Status run_set_text(Run& run) {
  TRY_ASSIGN(text, read_input_text(run.line.file, "the new text", run.io.input_fd));
  std::optional<std::string> tab_id;
  // Unlike the other editing commands, this one does not fall back to the focused tab. With no
  // word it skips tab(), sends the request without a tab id and leaves the answer to the app.
  if (const auto word = run.word(1)) {
    TRY_ASSIGN(tab, run.tab(word, true));
    tab_id = std::move(*tab);
  }
  return print_answer(run, link_set_text(run.link, tab_id, *text),
                      [&](const Json&) { return set_text_text(tab_id.value_or(""), *text); });
}

Status run_set(Run& run) {
  Json settings;
  if (run.line.file) {
    // The two forms do not mix: with --file, a key beside it is an error.
    if (run.word_count() > 0) return usage("tvine set takes either <key> <value> or --file <file>.");
    TRY_ASSIGN(text, read_input_text(run.line.file, "the settings", run.io.input_fd));
    auto parsed = parse_json_strict(*text);
    // Valid JSON is not enough. An array such as [1] fails here, because the update takes keys
    // with values.
    if (!parsed || !parsed->is_object()) {
      return usage("The settings must be a JSON object, for example {\"zoom\": 1.2}.");
    }
    settings = std::move(*parsed);
  } else {
    // Exactly two words, so a value with spaces must arrive as one argument. Both word() calls
    // below are dereferenced on the strength of this check.
    if (run.word_count() != 2) return usage("tvine set needs a key and a value, for example: tvine set colors.links blue.");
    TRY_ASSIGN(parsed, parse_setting_assignment(*run.word(1), *run.word(2)));
    settings = std::move(*parsed);
  }
  return print_answer(run, link_update_settings(run.link, std::move(settings)), settings_text);
}

Status run_theme(Run& run) {
  if (run.word_count() == 0) {
    return usage("tvine theme needs a mode (system, light, dark), a theme (blatt, papier, moos, tinte), or both.");
  }
  std::optional<std::string> mode;
  std::optional<std::string> name;
  // The two kinds may come in either order, each at most once. "moos dark" gives mode dark and
  // name moos. In "dark light" the mode is already taken, so light falls through to the error.
  for (std::size_t i = 1; i < run.line.words.size(); ++i) {
    const std::string& word = run.line.words[i];
    if (!mode && (word == "system" || word == "light" || word == "dark")) {
      mode = word;
    } else if (!name && (word == "blatt" || word == "papier" || word == "moos" || word == "tinte")) {
      name = word;
    } else {
      return usage(fmt::format("Unknown theme word {}.", word));
    }
  }
  return print_answer(run, link_set_theme(run.link, mode, name), theme_text);
}

Status run_width(Run& run) {
  constexpr double min_width = 400;
  // Made up front because two checks share it, and the limit in it comes from the constant they
  // test against.
  const auto message = fmt::format("tvine width needs a number of pixels ({} or more) or full.", min_width);
  const auto word = run.word(1);
  if (!word) return usage(message);
  // Stays empty for full, which goes to the app as null.
  std::optional<double> width;
  if (!is_full_word(*word)) {
    const auto number = parse_number(*word);
    // Written as a negated >= so that NaN fails too, since a comparison with NaN is false.
    // Infinity passes and is sent as null, which has the same effect as full.
    if (!number || !(*number >= min_width)) return usage(message);
    width = number;
  }
  return print_answer(run, link_set_content_width(run.link, width), width_text);
}

Status run_zoom(Run& run) {
  const auto message = "tvine zoom needs a percent from 50 to 200.";
  auto word = run.word(1);
  if (!word) return usage(message);
  // A view into word, which must stay alive while the number is parsed.
  std::string_view text = *word;
  while (!text.empty() && (text.back() == '%' || text.back() == ' ')) text.remove_suffix(1);
  // Trailing percent signs and spaces are gone by now, so "125 % " parses as 125. A leading space
  // is kept and makes the number invalid.
  const auto percent = parse_number(text);
  if (!percent || !(*percent >= 50 && *percent <= 200)) return usage(message);
  Json settings = Json::object();
  // The user gives a percent, but the setting is a factor: 125 becomes 1.25.
  settings["zoom"] = *percent / 100;
  return print_answer(run, link_update_settings(run.link, std::move(settings)), zoom_text);
}

Status run_window(Run& run) {
  const auto word = run.word(1);
  // A missing word and an unknown one both end as nullopt and share one message.
  const auto action = word ? parse_window_action(*word) : std::nullopt;
  if (!action) return usage("tvine window needs show, activate, minimize, maximize, or restore.");
  return print_answer(run, link_window(run.link, *action),
                      [&](const Json&) { return fmt::format("window {}\n", *action); });
}

// The server for agents that talk MCP over stdio is not part of this program yet.
Status run_mcp(Run&) { return std::unexpected(failure("tvine mcp is not available in this version.")); }

// Compares the first word with each command name, in exact case. run_command has made sure that
// there is a first word. A name that matches nothing reaches the error at the end without a call
// to the app.
Status dispatch(Run& run) {
  const std::string& command = run.line.words.front();
  if (command == "open") return run_open(run);
  if (command == "new") {
    return print_answer(run, link_new_sheet(run.link, run.word(1), run.line.focus, run.line.front),
                        [](const Json& answer) { return tab_answer_text("new", answer); });
  }
  if (command == "tabs") return print_answer(run, link_list_tabs(run.link), tabs_text);
  // Makes the same call as tabs; the two differ in how the answer is laid out.
  if (command == "panes") return print_answer(run, link_list_tabs(run.link), panes_text);
  if (command == "mode") return run_mode(run);
  if (command == "read" || command == "save" || command == "outline" || command == "selection") {
    return run_tab_read(run, command);
  }
  if (command == "close" || command == "focus") {
    // A tab must be named here. Without this check tab() would take the focused one, and a bare
    // "tvine close" would close what the user is working on.
    if (!run.word(1)) return usage(fmt::format("tvine {} needs a tab.", command));
    const bool closing = command == "close";
    // Focus may open a file that no tab shows, but close passes false, so a file is not opened
    // just to be closed.
    TRY_ASSIGN(tab, run.tab(run.word(1), !closing));
    auto answer = closing ? link_close_tab(run.link, *tab) : link_focus_tab(run.link, *tab);
    return print_answer(run, answer, [&](const Json&) { return fmt::format("{} {}\n", closing ? "closed" : "focused", *tab); });
  }
  if (command == "rename") {
    // Checked before the tab is resolved; the new name is dereferenced below and must exist.
    if (run.word_count() < 2) return usage("tvine rename needs a tab and a new file name.");
    TRY_ASSIGN(tab, run.tab(run.word(1), false));
    return print_answer(run, link_rename(run.link, *tab, *run.word(2)),
                        [](const Json& answer) { return tab_answer_text("renamed", answer); });
  }
  if (command == "select") return run_select(run);
  if (command == "scroll") return run_scroll(run);
  if (command == "replace") return run_replace(run);
  if (command == "insert") return run_insert(run);
  if (command == "set-text") return run_set_text(run);
  if (command == "set") return run_set(run);
  if (command == "theme") return run_theme(run);
  if (command == "width") return run_width(run);
  if (command == "zoom") return run_zoom(run);
  if (command == "settings") return print_answer(run, link_get_settings(run.link), settings_text);
  if (command == "window") return run_window(run);
  return usage(fmt::format("Unknown command {}.", command));
}

}  // namespace

// Joins the synopsis rows and the closing text. Where a synopsis leaves room, its first
// description line shares the line with it; the others are indented to the same column.
std::string usage_text() {
  std::string text = "tvine: command line for Tessaravine, the markdown editor.\n\nUsage:\n";
  const std::string indent(usage_column, ' ');
  for (const auto& row : usage_rows()) {
    std::string entry = fmt::format("  {}", row.synopsis);
    // Index of the first description line not yet printed: 1 when the synopsis line took one,
    // otherwise 0.
    std::size_t next = 0;
    if (entry.size() < usage_column && !row.lines.empty()) {
      entry.resize(usage_column, ' ');
      entry += row.lines.front();
      next = 1;
    }
    text += entry + "\n";
    for (; next < row.lines.size(); ++next) text += fmt::format("{}{}\n", indent, row.lines[next]);
  }
  text += "\n";
  text += usage_closing;
  return text;
}

CommandIo standard_io() {
  // Makes a writer that holds the stream pointer. The length is passed to fwrite, so a piece needs
  // no terminating zero and may contain one. The flush after each piece keeps notices and results
  // in order when both streams go to one terminal.
  auto to = [](std::FILE* stream) {
    return [stream](std::string_view piece) {
      std::fwrite(piece.data(), 1, piece.size(), stream);
      std::fflush(stream);
    };
  };
  return CommandIo{.out = to(stdout), .err = to(stderr), .input_fd = STDIN_FILENO, .make_link = make_app_link};
}

std::expected<int, CliError> run_command(std::span<const std::string> args, CommandIo& io) {
  auto line = parse_args(args);
  if (!line) return std::unexpected(line.error());
  // Tested before help, so "--version help" prints the version.
  if (line->version) {
    io.out(fmt::format("{}\n", tvine_version));
    return 0;
  }
  // The empty test must stand before front(), which needs at least one word. It also lets the code
  // below rely on a command word.
  if (line->help || line->words.empty() || line->words.front() == "help") {
    io.out(usage_text() + "\n");
    return 0;
  }
  // Handled before a link is made, as it gets just the parsed line and the streams.
  if (line->words.front() == "connect") return connect_agents(*line, io);

  // A caller can supply its own link, as the tests do; an empty make_link gives the standard one.
  // The Run refers to the parsed line, which lives in this function until the command is done.
  Run run{.line = *line, .io = io, .link = io.make_link ? io.make_link() : make_app_link(), .focused_tab = std::nullopt};
  if (line->words.front() == "mcp") return run_mcp(run);
  // Refused once here, so the branches other than open need not look at the place.
  if (line->place && line->words.front() != "open") {
    return usage("--right, --left, --above, --below, and --with work only with tvine open.");
  }
  return dispatch(run);
}

// Uses the streams of the process. The io object lives until the command returns, as the Run keeps
// a reference to it.
std::expected<int, CliError> run_command(std::span<const std::string> args) {
  CommandIo io = standard_io();
  return run_command(args, io);
}

}  // namespace tv::cli
