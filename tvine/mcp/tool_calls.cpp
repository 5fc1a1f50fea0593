/*
 * Turns a tool name and its JSON arguments into control calls to the app. find_tool_handler picks
 * a row of the handler table; the handler reads its arguments through small typed readers, gets
 * its tab from tab(), sends through a cli link function and hands the answer back through
 * passed(). A reader's error is already a finished message and ends the handler at once. Argument
 * checks stand before tab() and the link calls, because both can send: a bad argument must leave
 * the app untouched.
 */
#include "tvine/mcp/tool_calls.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/agents/agent_tables.h"
#include "core/control/control_protocol.h"
#include "tvine/cli/command_line.h"
#include "tvine/link/link_calls.h"

namespace tv::mcp {

namespace {

using cli::AppLink;
using cli::LinkResult;
using cli::Place;

// The lowest width set_content_width accepts, in pixels: 399 is refused, 400 passes. It is a
// double because a width may have a fraction, such as 400.5. The tool catalogue has its own
// constant for the schema, so change both together.
constexpr double min_content_width = 400;

// For an optional argument T is itself a std::optional, which gives three outcomes: an error for a
// wrong value, a success holding nothing for an absent one, and a success holding the value. Hence
// the double dereference in places such as **line.
template <class T>
using Read = std::expected<T, std::string>;

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

ToolOutcome passed(LinkResult result) {
  if (!result) return fail(std::move(result.error().message));
  return std::move(*result);
}

// The member, or none when it is absent or null.
const Json* member(const Json& arguments, std::string_view name) {
  const auto found = arguments.find(name);
  if (found == arguments.end() || found->is_null()) return nullptr;
  return &*found;
}

// Agents write Windows line ends as often as not; the document holds LF alone.
std::string with_lf(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR goes only when an LF follows, so "a\r\nb\r" becomes "a\nb\r". The test of i + 1 keeps a
    // CR at the very end from reading past the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

Read<std::string> required_string(const Json& arguments, std::string_view name) {
  const Json* value = member(arguments, name);
  // One message covers absent, null and wrong type. An empty string passes; replace_text and
  // rename_file refuse it themselves.
  if (!value || !value->is_string()) return fail(fmt::format("Argument {} is required and must be a string.", name));
  return value->get<std::string>();
}

// A value of the wrong type counts as absent and gives no error: set_theme with mode "dark" and
// name 3 sets the mode alone.
std::optional<std::string> optional_string(const Json& arguments, std::string_view name) {
  const Json* value = member(arguments, name);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// An empty string counts as absent.
std::optional<std::string> optional_word(const Json& arguments, std::string_view name) {
  auto text = optional_string(arguments, name);
  if (text && text->empty()) return std::nullopt;
  return text;
}

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  return std::ranges::equal(text, word, [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

// Takes the words true and false as strings too, in any letter case, so "TRUE" is true. Numbers
// are refused, even 1 and 0.
Read<std::optional<bool>> optional_bool(const Json& arguments, std::string_view name) {
  const Json* value = member(arguments, name);
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (equals_ignoring_case(text, "true")) return true;
    if (equals_ignoring_case(text, "false")) return false;
  }
  return fail(fmt::format("Argument {} must be true or false.", name));
}

// Reads a JSON integer or a decimal string such as "+2" or "-1". A floating-point number is
// refused even when it is whole, so 2.0 gives none, as do "3x", "" and a lone sign.
std::optional<std::int64_t> integer_of(const Json& value) {
  // Unsigned comes first because the JSON library reports unsigned values as integers too; read as
  // signed, one above the int64 maximum would come out wrong.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t number = 0;
  // Read negative so that the smallest integer fits.
  for (const char c : text) {
    // Tests whether number * 10 - digit would pass the minimum before computing it, since signed
    // overflow is undefined. At -922337203685477580 the digit 8 gives exactly the minimum and is
    // taken; for 9 the bound truncates to -922337203685477579, so the text is refused.
    if (number < (std::numeric_limits<std::int64_t>::min() + (c - '0')) / 10) return std::nullopt;
    number = number * 10 - (c - '0');
  }
  if (!negative) {
    // The minimum has no positive counterpart: "9223372036854775808" arrives here as the minimum
    // and is refused, while the same digits after a minus sign are returned.
    if (number == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    number = -number;
  }
  return number;
}

Read<std::optional<std::int64_t>> optional_integer(const Json& arguments, std::string_view name) {
  const Json* value = member(arguments, name);
  if (!value) return std::nullopt;
  if (auto number = integer_of(*value)) return *number;
  return fail(fmt::format("Argument {} must be an integer.", name));
}

Read<std::optional<std::string>> view_mode(const Json& arguments) {
  const Json* value = member(arguments, "mode");
  if (!value) return std::nullopt;
  const std::string given = value->is_string() ? value->get<std::string>() : value->dump();
  if (value->is_string()) {
    // The parser's spelling goes on, not the given one, so " Table " is sent as table. A value
    // that is no string skips this and is quoted in its JSON form, as in Unknown view mode "7".
    if (auto mode = cli::parse_view_mode(given)) return *mode;
  }
  return fail(fmt::format("Unknown view mode \"{}\". Use markdown, plain, or table.", given));
}

Read<Place> position(const Json* value, std::string_view name) {
  if (!value || !value->is_object())
    return fail(fmt::format("Argument {} must be an object with line and column.", name));
  auto line = optional_integer(*value, "line");
  if (!line) return fail(std::move(line.error()));
  if (!*line) return fail(fmt::format("Argument {} needs a line.", name));
  auto column = optional_integer(*value, "column");
  if (!column) return fail(std::move(column.error()));
  const Place place{**line, column->value_or(1)};
  if (place.line < 1 || place.column < 1) return fail(fmt::format("Line and column of {} count from 1.", name));
  return place;
}

// Gives the id of the tab to act on. Empty tabId and path count as absent, and with neither the
// focused tab is taken. `open_if_needed` is false for set_view_mode, rename_file and close_tab,
// which work on tabs that are already open.
Read<std::string> tab(const Json& arguments, AppLink& link, bool open_if_needed) {
  auto id = cli::resolve_tab(link, optional_word(arguments, "tabId"), optional_word(arguments, "path"), open_if_needed);
  if (!id) return fail(std::move(id.error().message));
  return std::move(*id);
}

// Read first, then `call` with the results: every argument error comes before the first call.
#define TRY_READ(name, expression) \
  auto name = (expression);        \
  if (!name) return fail(std::move(name.error()))

Read<std::vector<std::string>> open_paths(const Json& arguments) {
  const Json* value = member(arguments, "paths");
  // A single string stands for a list of one. An empty string fails this test and falls through to
  // the next, which reports it as not being an array.
  if (value && value->is_string() && !value->get_ref<const std::string&>().empty()) {
    return std::vector<std::string>{value->get<std::string>()};
  }
  if (!value || !value->is_array()) return fail("Argument paths is required and must be an array of strings.");
  std::vector<std::string> paths;
  for (const auto& element : *value) {
    if (!element.is_string() || element.get_ref<const std::string&>().empty()) {
      return fail("Argument paths must hold non-empty strings.");
    }
    paths.push_back(element.get<std::string>());
  }
  if (paths.empty()) return fail("Argument paths needs at least one path.");
  return paths;
}

struct PlaceArgument {
  std::string side;
  std::string tab;
};

Read<std::optional<PlaceArgument>> open_place(const Json& arguments) {
  const Json* value = member(arguments, "place");
  if (!value) return std::nullopt;
  const Json* side = value->is_object() ? member(*value, "side") : nullptr;
  if (!side || !side->is_string()) return fail("Argument place needs side: right, left, above, below, or with.");
  // *value is an object here, or `side` could not have been found. tabId wins over path, and path
  // is tried when tabId is absent or no string.
  const Json* named = member(*value, "tabId");
  if (!named || !named->is_string()) named = member(*value, "path");
  if (!named || !named->is_string()) return fail("Argument place needs path or tabId: the open tab.");
  return PlaceArgument{side->get<std::string>(), named->get<std::string>()};
}

ToolOutcome open_files(const Json& arguments, AppLink& link) {
  TRY_READ(paths, open_paths(arguments));
  TRY_READ(mode, view_mode(arguments));
  TRY_READ(place, open_place(arguments));
  TRY_READ(create, optional_bool(arguments, "create"));
  TRY_READ(focus, optional_bool(arguments, "focus"));
  TRY_READ(front, optional_bool(arguments, "front"));
  std::optional<Json> place_object;
  if (*place) {
    // Resolving can already send a call, so it waits until the last argument is read: front "yes"
    // beside a valid place must fail with nothing sent.
    auto resolved = cli::resolve_place(link, (*place)->side, (*place)->tab);
    if (!resolved) return fail(std::move(resolved.error().message));
    place_object = std::move(*resolved);
  }
  return passed(cli::link_open(link, {.files = std::move(*paths),
                                      .create = create->value_or(false),
                                      .focus = focus->value_or(false),
                                      .front = front->value_or(false),
                                      .mode = std::move(*mode),
                                      .place = std::move(place_object)}));
}

ToolOutcome set_view_mode(const Json& arguments, AppLink& link) {
  TRY_READ(mode, view_mode(arguments));
  if (!*mode) return fail("Argument mode is required: markdown, plain, or table.");
  TRY_READ(id, tab(arguments, link, false));
  return passed(cli::link_set_view_mode(link, *id, **mode));
}

ToolOutcome new_tab(const Json& arguments, AppLink& link) {
  const auto path = optional_word(arguments, "path");
  TRY_READ(focus, optional_bool(arguments, "focus"));
  TRY_READ(front, optional_bool(arguments, "front"));
  // `focus` goes on as an optional, so absent stays distinct from false; an absent `front` becomes
  // false.
  return passed(cli::link_new_sheet(link, path, *focus, front->value_or(false)));
}

ToolOutcome rename_file(const Json& arguments, AppLink& link) {
  TRY_READ(name, required_string(arguments, "name"));
  // Holds for an empty name too, as all_of is true on an empty range. The span \t to \r covers
  // tab, line feed, vertical tab, form feed and carriage return.
  if (std::ranges::all_of(*name, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); })) {
    return fail("Argument name must not be empty.");
  }
  TRY_READ(id, tab(arguments, link, false));
  return passed(cli::link_rename(link, *id, *name));
}

ToolOutcome list_tabs(const Json&, AppLink& link) {
  return passed(cli::link_list_tabs(link));
}

ToolOutcome focus_tab(const Json& arguments, AppLink& link) {
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_focus_tab(link, *id));
}

ToolOutcome close_tab(const Json& arguments, AppLink& link) {
  TRY_READ(id, tab(arguments, link, false));
  return passed(cli::link_close_tab(link, *id));
}

ToolOutcome save(const Json& arguments, AppLink& link) {
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_save(link, *id));
}

ToolOutcome read_document(const Json& arguments, AppLink& link) {
  TRY_READ(id, tab(arguments, link, true));
  auto answer = cli::link_editor(link, *id, "read");
  if (!answer || !answer->is_object()) return passed(std::move(answer));
  // Built anew so that tabId comes first: Json keeps insertion order, and adding the key to
  // `answer` would put it last.
  Json result = Json::object();
  result["tabId"] = *id;
  for (auto& [key, value] : answer->items()) result[key] = std::move(value);
  return result;
}

ToolOutcome replace_text(const Json& arguments, AppLink& link) {
  TRY_READ(old_text, required_string(arguments, "oldText"));
  // With CRLF left in, oldText could not match a document that holds LF alone.
  const std::string old_lf = with_lf(std::move(*old_text));
  if (old_lf.empty()) return fail("Argument oldText must not be empty.");
  TRY_READ(new_text, required_string(arguments, "newText"));
  TRY_READ(all, optional_bool(arguments, "replaceAll"));
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_replace(link, *id, old_lf, with_lf(std::move(*new_text)), all->value_or(false)));
}

Read<Json> insert_place(const Json& arguments) {
  const Json* value = member(arguments, "at");
  // Absent or null means the cursor. A string must be an insert word; any other type goes to
  // position(), so at 4 gets the message about an object.
  if (!value) return Json("cursor");
  if (value->is_string()) {
    if (cli::is_insert_word(value->get_ref<const std::string&>())) return *value;
    return fail("Argument at must be start, end, cursor, or an object with line and column.");
  }
  TRY_READ(place, position(value, "at"));
  return cli::position_json(place->line, place->column);
}

ToolOutcome insert_text(const Json& arguments, AppLink& link) {
  TRY_READ(text, required_string(arguments, "text"));
  TRY_READ(at, insert_place(arguments));
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_insert(link, *id, with_lf(std::move(*text)), std::move(*at)));
}

ToolOutcome set_text(const Json& arguments, AppLink& link) {
  TRY_READ(text, required_string(arguments, "text"));
  // Never the focused tab by default: replacing the user's whole document must be asked for.
  std::optional<std::string> id;
  // tab() is skipped when neither is named, because it would fall back to the focused tab. The
  // call then goes out without an id, and the app refuses it with tabRequired.
  if (optional_word(arguments, "tabId") || optional_word(arguments, "path")) {
    TRY_READ(resolved, tab(arguments, link, true));
    id = std::move(*resolved);
  }
  return passed(cli::link_set_text(link, id, with_lf(std::move(*text))));
}

ToolOutcome get_selection(const Json& arguments, AppLink& link) {
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_editor(link, *id, "getSelection"));
}

ToolOutcome set_selection(const Json& arguments, AppLink& link) {
  TRY_READ(anchor, position(member(arguments, "anchor"), "anchor"));
  std::optional<Place> head;
  if (const Json* value = member(arguments, "head")) {
    TRY_READ(place, position(value, "head"));
    head = *place;
  }
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_select(link, *id, *anchor, head));
}

ToolOutcome scroll_to(const Json& arguments, AppLink& link) {
  TRY_READ(line, optional_integer(arguments, "line"));
  const auto heading = optional_word(arguments, "heading");
  // Equal flags mean that both or neither was given. An empty heading counts as absent. The line
  // has no range check here, so -1 is sent as it is.
  if (line->has_value() == heading.has_value()) return fail("Give exactly one of line and heading.");
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_scroll_to(link, *id, heading, line->value_or(0)));
}

ToolOutcome get_outline(const Json& arguments, AppLink& link) {
  TRY_READ(id, tab(arguments, link, true));
  return passed(cli::link_editor(link, *id, "outline"));
}

std::span<const std::string_view> allowed_words(std::string_view key) {
  const AgentSettingSpec* row = find_agent_setting(key);
  return row ? row->allowed_words : std::span<const std::string_view>{};
}

ToolOutcome set_theme(const Json& arguments, AppLink& link) {
  const auto mode = optional_string(arguments, "mode");
  // Both calls give a span over the same table row, so an iterator from one may be compared with
  // the end of the other. Letter case counts.
  if (mode && std::ranges::find(allowed_words("mode"), *mode) == allowed_words("mode").end()) {
    return fail("Argument mode must be system, light, or dark.");
  }
  const auto name = optional_string(arguments, "name");
  const auto names = allowed_words("name");
  if (name && std::ranges::find(names, *name) == names.end()) {
    return fail(fmt::format("Argument name must be one of {}.", fmt::join(names, ", ")));
  }
  if (!mode && !name) return fail("Give mode, name, or both.");
  return passed(cli::link_set_theme(link, mode, name));
}

ToolOutcome get_settings(const Json&, AppLink& link) {
  return passed(cli::link_get_settings(link));
}

ToolOutcome update_settings(const Json& arguments, AppLink& link) {
  // Only emptiness is checked here; the settings themselves go on as given.
  if (arguments.empty()) return fail("Give at least one setting to change.");
  return passed(cli::link_update_settings(link, arguments));
}

ToolOutcome set_content_width(const Json& arguments, AppLink& link) {
  // Looked up directly and not through member(), because null has a meaning of its own here: the
  // full width. Only a missing width is an error.
  const auto found = arguments.find("width");
  if (found == arguments.end()) return fail("Argument width is required. Use null for the full width.");
  if (found->is_null()) return passed(cli::link_set_content_width(link, std::nullopt));
  if (!found->is_number()) return fail("Argument width must be a number or null.");
  const double width = found->get<double>();
  if (width < min_content_width) {
    return fail(fmt::format("Argument width must be {} or more, or null for full width.", min_content_width));
  }
  return passed(cli::link_set_content_width(link, width));
}

ToolOutcome window(const Json& arguments, AppLink& link) {
  TRY_READ(action, required_string(arguments, "action"));
  if (!cli::parse_window_action(*action)) return fail(fmt::format("Argument action must be {}.", window_action_list()));
  return passed(cli::link_window(link, *action));
}

#undef TRY_READ

struct HandlerRow {
  std::string_view name;
  ToolHandler handler;
};

// The tool catalogue finds its handlers here by name, so the names must agree with its rows.
// list_panes shares the handler of list_tabs, as both send listTabs.
constexpr HandlerRow handlers[] = {
    {"open_files", open_files},
    {"set_view_mode", set_view_mode},
    {"new_tab", new_tab},
    {"rename_file", rename_file},
    {"list_tabs", list_tabs},
    {"list_panes", list_tabs},
    {"focus_tab", focus_tab},
    {"close_tab", close_tab},
    {"save", save},
    {"read_document", read_document},
    {"replace_text", replace_text},
    {"insert_text", insert_text},
    {"set_text", set_text},
    {"get_selection", get_selection},
    {"set_selection", set_selection},
    {"scroll_to", scroll_to},
    {"get_outline", get_outline},
    {"set_theme", set_theme},
    {"get_settings", get_settings},
    {"update_settings", update_settings},
    {"set_content_width", set_content_width},
    {"window", window},
};

}  // namespace

// Gives nullptr for an unknown name, so test the result before calling through it.
ToolHandler find_tool_handler(std::string_view name) {
  const auto found = std::ranges::find(handlers, name, &HandlerRow::name);
  return found == std::end(handlers) ? nullptr : found->handler;
}

}  // namespace tv::mcp
