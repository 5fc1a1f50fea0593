/*
 * Turns the page's JSON into typed messages and holds the field tables for both directions.
 * read_page_message looks up the row for the message's `type` and calls that row's reader, which
 * either builds its alternative of PageMessage or returns none. The readers share a few helpers
 * that treat a member of the wrong kind like a missing one; each reader then decides whether that
 * drops the message or gives a default. For the other direction, follows_host_message_table walks
 * a message's keys along the row of its type.
 */
#include "app/editor/page_messages.h"

#include <algorithm>
#include <cmath>

#include "core/base/json_read.h"
#include "core/base/unicode.h"

namespace tv::app {

namespace {

using Fields = std::span<const std::string_view>;

// ---- The host's fields, in the order it writes them ----

constexpr std::array<std::string_view, 8> host_fields{"platform", "version",     "fileUrlBase",       "instance",
                                                      "locale",   "updatedFrom", "privacyNoticeSeen", "writeAcks"};
// The rows of host_message_types hold spans into these arrays, not copies, so the arrays need
// static storage. The order of the names counts, as follows_host_message_table checks against it.
constexpr std::array<std::string_view, 2> keymap_fields{"forward", "editor"};
constexpr std::array<std::string_view, 10> window_state_fields{
    "maximized", "fullscreen",   "focused",     "tiled",       "titleBar",
    "insetLeft", "buttonLayout", "doubleClick", "accentColor", "edgeResize"};
constexpr std::array<std::string_view, 3> tab_state_fields{"tabs", "activeTabId", "layout"};
constexpr std::array<std::string_view, 12> update_state_fields{"mode",      "state",     "current",    "version",
                                                               "notes",     "notesDe",   "progress",   "error",
                                                               "errorCode", "lastCheck", "canInstall", "downloadUrl"};
// Just the common start of a dialog message; its row is open for the fields of each kind.
constexpr std::array<std::string_view, 2> dialog_fields{"dialogId", "kind"};
constexpr std::array<std::string_view, 3> caption_hover_fields{"button", "hover", "pressed"};
constexpr std::array<std::string_view, 1> command_fields{"action"};
// A reply may leave one of these out: `callId` followed by `error` still keeps the order.
constexpr std::array<std::string_view, 3> shell_reply_fields{"callId", "result", "error"};
constexpr std::array<std::string_view, 10> open_fields{"docId", "text",     "path",     "dir",     "viewState",
                                                       "mode",  "fileType", "tooLarge", "version", "recovery"};
constexpr std::array<std::string_view, 4> mode_fields{"docId", "mode", "fileType", "tooLarge"};
// Shared by the rows `show`, `close` and `recoveryDone`; a field added here would be allowed in
// all three.
constexpr std::array<std::string_view, 1> doc_id_fields{"docId"};
constexpr std::array<std::string_view, 5> external_fields{"docId", "text", "version", "ackSeq", "reason"};
constexpr std::array<std::string_view, 2> written_fields{"docId", "seq"};
constexpr std::array<std::string_view, 3> write_failed_fields{"docId", "seq", "error"};
constexpr std::array<std::string_view, 3> saved_fields{"docId", "path", "dir"};
constexpr std::array<std::string_view, 2> theme_fields{"mode", "name"};
constexpr std::array<std::string_view, 5> settings_fields{"spellcheck", "colors", "flashSeconds", "formatToolbar",
                                                          "zoom"};
constexpr std::array<std::string_view, 1> layout_fields{"contentWidth"};
constexpr std::array<std::string_view, 4> request_fields{"reqId", "op", "docId", "args"};
constexpr std::array<std::string_view, 2> spell_result_fields{"reqId", "results"};
constexpr std::array<std::string_view, 2> spell_suggest_result_fields{"reqId", "suggestions"};
constexpr std::array<std::string_view, 4> file_drag_fields{"phase", "x", "y", "dropId"};

// ---- Reading the page's fields ----

std::optional<std::string> text_member(const Json& message, std::string_view key) {
  // A missing member and one that is not a text give the same result, and nothing is converted:
  // the number 5 is not read as "5".
  const Json* value = find_member(message, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A copy of the member, null when it is missing.
Json copied_member(const Json& message, std::string_view key) {
  // The copy does not tell a missing member from one that was sent as null.
  const Json* value = find_member(message, key);
  return value ? *value : Json(nullptr);
}

// Takes whole numbers too, converted to double, so those above 2^53 may be rounded. Use
// whole_number_member where the exact value counts.
std::optional<double> number_member(const Json& message, std::string_view key) {
  const Json* value = find_member(message, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// 2^64, the first double that no longer fits an unsigned 64-bit number.
constexpr double unsigned_limit = 18446744073709551616.0;

// A JSON number that is a non-negative whole number, written with a fraction or not (3.0 is 3).
std::optional<std::uint64_t> whole_number_member(const Json& message, std::string_view key) {
  const Json* value = find_member(message, key);
  if (!value) return std::nullopt;
  // Must come before the signed check, because the library counts unsigned numbers as integers
  // too: read as signed, a value above 2^63 - 1 would turn negative and be lost.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    // A signed value is not necessarily negative: a message built in code from an int holds 1 as
    // signed, and it is accepted here.
    if (number < 0) return std::nullopt;
    return static_cast<std::uint64_t>(number);
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // All of this has to hold before the cast, since converting a double outside the target's
    // range is undefined. 2.0 gives 2; 2.5, -1.0 and 2^64 give none.
    if (!std::isfinite(number) || number < 0 || number >= unsigned_limit || std::trunc(number) != number) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

// A value the page sent as it stands, as compact JSON text (never failing on bad text).
std::string compact_text(const Json& value) {
  // No indentation, and non-ASCII characters stay unescaped. The `replace` handler puts a
  // replacement character where the text is not valid UTF-8; the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---- One reader per page message type ----

using Reader = std::optional<PageMessage> (*)(const Json&);

// Takes a message it does not look at, to fit the Reader signature. It cannot fail.
std::optional<PageMessage> read_ready(const Json&) {
  return ReadyMessage{};
}

std::optional<PageMessage> read_palette(const Json& message) {
  // Passes the whole message, since the palette's fields stand beside `type`. A palette that does
  // not parse still gives a message, with an empty `palette`, so the handler gets to see it.
  return PaletteMessage{palette_from_json_value(message)};
}

std::optional<PageMessage> read_shortcut(const Json& message) {
  return ShortcutMessage{text_member(message, "key").value_or("")};
}

std::optional<PageMessage> read_zoom(const Json& message) {
  // A step of another kind, such as the text "1", counts as missing and so becomes a reset.
  return ZoomMessage{number_member(message, "step").value_or(0)};
}

// Looks at the error first: a message with both an error and a result is an error. An error of
// null counts as none, and a missing result is then a successful null.
PageAnswer answer_of(const Json& message) {
  const Json* error = find_member(message, "error");
  if (!error || error->is_null()) return copied_member(message, "result");
  if (error->is_string()) return std::unexpected(error->get<std::string>());
  // Takes the text in `message` when the error is an object that has one.
  if (auto text = error->is_object() ? text_member(*error, "message") : std::nullopt) return std::unexpected(*text);
  // Whatever is left becomes its own JSON text, so {"code":5} and false are still errors and keep
  // their content.
  return std::unexpected(compact_text(*error));
}

std::optional<PageMessage> read_response(const Json& message) {
  const Json* req_id = find_member(message, "reqId");
  // The id must be present but may be of any kind: the number 7 becomes "7" and null becomes
  // "null". A message without it could not be matched to a request and is dropped.
  if (!req_id) return std::nullopt;
  return ResponseMessage{req_id->is_string() ? req_id->get<std::string>() : compact_text(*req_id), answer_of(message)};
}

std::optional<PageMessage> read_changed(const Json& message) {
  auto doc_id = text_member(message, "docId");
  if (!doc_id) return std::nullopt;
  // Just `docId` is required. A missing text reads as the empty text, and a `seq` such as -1 reads
  // as none without dropping the change.
  return ChangedMessage{std::move(*doc_id), text_member(message, "text").value_or(""),
                        whole_number_member(message, "seq"), whole_number_member(message, "version")};
}

std::optional<PageMessage> read_dirty(const Json& message) {
  auto doc_id = text_member(message, "docId");
  if (!doc_id) return std::nullopt;
  const Json* dirty = find_member(message, "dirty");
  // The kind is checked before the value is taken, as get<bool>() throws on anything but a
  // boolean. 1 and "true" therefore read as false.
  return DirtyMessage{std::move(*doc_id), dirty && dirty->is_boolean() && dirty->get<bool>()};
}

std::optional<PageMessage> read_open_link(const Json& message) {
  const auto target = text_member(message, "target");
  // A view into `target`, which has to live until the trimmed text is copied into the message
  // below. A missing target gives an empty view and is dropped like a blank one.
  const std::string_view trimmed = target ? trim(*target) : std::string_view();
  if (trimmed.empty()) return std::nullopt;
  return OpenLinkMessage{text_member(message, "docId"), text_member(message, "kind").value_or(""),
                         std::string(trimmed)};
}

std::optional<PageMessage> read_view_state(const Json& message) {
  auto doc_id = text_member(message, "docId");
  const Json* state = find_member(message, "state");
  // The state must be an object, but its fields are not looked at; it is kept as the page sent it.
  if (!doc_id || !state || !state->is_object()) return std::nullopt;
  return ViewStateMessage{std::move(*doc_id), *state};
}

std::optional<PageMessage> read_spell(const Json& message) {
  const Json* chunks = find_member(message, "chunks");
  if (!chunks || !chunks->is_array()) return std::nullopt;
  SpellMessage spell{copied_member(message, "reqId"), {}};
  for (const Json& chunk : *chunks) {
    // A bad entry is skipped rather than failing the whole message: an object, a 7 and another
    // object give two chunks. An object without an id or text is kept, with null or the empty text
    // in its place.
    if (!chunk.is_object()) continue;
    spell.chunks.push_back({copied_member(chunk, "id"), text_member(chunk, "text").value_or("")});
  }
  return spell;
}

std::optional<PageMessage> read_spell_suggest(const Json& message) {
  auto word = text_member(message, "word");
  // The word must be a text, though it may be empty. A missing `reqId` does not fail the message.
  if (!word) return std::nullopt;
  return SpellSuggestMessage{copied_member(message, "reqId"), std::move(*word)};
}

std::optional<PageMessage> read_spell_add(const Json& message) {
  const auto word = text_member(message, "word");
  const std::string_view trimmed = word ? trim(*word) : std::string_view();
  // Words of blanks alone are dropped here, so the handler need not check for them.
  if (trimmed.empty()) return std::nullopt;
  return SpellAddMessage{std::string(trimmed)};
}

std::optional<PageMessage> read_spell_ignore(const Json& message) {
  auto word = text_member(message, "word");
  // Unlike spellAdd, an empty or blank word passes, because the word is kept exactly as sent.
  if (!word) return std::nullopt;
  return SpellIgnoreMessage{std::move(*word)};
}

std::optional<PageMessage> read_caption_rect(const Json& message) {
  // A missing button compares unequal to the text, so it is dropped like that of another button.
  if (text_member(message, "button") != "maximize") return std::nullopt;
  const Json* rect = find_member(message, "rect");
  // No rectangle is a valid message of its own, unlike a rectangle that lacks one of its numbers,
  // which drops the message below.
  if (!rect || rect->is_null()) return CaptionRectMessage{};
  const auto finite = [&](std::string_view key) -> std::optional<double> {
    auto number = number_member(*rect, key);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
  };
  const auto x = finite("x");
  const auto y = finite("y");
  const auto width = finite("width");
  const auto height = number_member(*rect, "height");
  if (!x || !y || !width || !height) return std::nullopt;
  return CaptionRectMessage{CaptionRect{*x, *y, *width, *height}};
}

std::optional<PageMessage> read_content_width(const Json& message) {
  // Does not fail: a width that is not a number gives none, just as a missing one does.
  return ContentWidthMessage{number_member(message, "width")};
}

std::optional<PageMessage> read_dialog_result(const Json& message) {
  auto dialog_id = text_member(message, "dialogId");
  auto choice = text_member(message, "choice");
  // Both must be texts, but empty ones pass; whether the id belongs to an open dialog is not
  // checked here.
  if (!dialog_id || !choice) return std::nullopt;
  return DialogResultMessage{std::move(*dialog_id), std::move(*choice)};
}

std::optional<PageMessage> read_shell_call(const Json& message) {
  auto method = text_member(message, "method");
  if (!method) return std::nullopt;
  const Json* params = find_member(message, "params");
  // Parameters that are missing or no object, such as [1], become an empty object, so the call
  // goes on and its method can report which parameter it lacks.
  return ShellCallMessage{copied_member(message, "callId"), std::move(*method),
                          params && params->is_object() ? *params : Json::object()};
}

// A table with fewer rows than page_message_type_count would still compile and end in a row with
// an empty type and a null reader, so rows and count must change together.
struct PageMessageRow {
  std::string_view type;
  Reader read;
};

// In the order of the alternatives of `PageMessage`.
constexpr std::array<PageMessageRow, page_message_type_count> page_message_rows{{
    {"ready", &read_ready},
    {"palette", &read_palette},
    {"shortcut", &read_shortcut},
    {"zoom", &read_zoom},
    {"response", &read_response},
    {"changed", &read_changed},
    {"dirty", &read_dirty},
    {"openLink", &read_open_link},
    {"viewState", &read_view_state},
    {"spell", &read_spell},
    {"spellSuggest", &read_spell_suggest},
    {"spellAdd", &read_spell_add},
    {"spellIgnore", &read_spell_ignore},
    {"captionRect", &read_caption_rect},
    {"contentWidth", &read_content_width},
    {"dialogResult", &read_dialog_result},
    {"shellCall", &read_shell_call},
}};

// Takes the names from the rows at compile time, so the public list cannot differ from what the
// readers accept.
constexpr std::array<std::string_view, page_message_type_count> page_type_names() {
  std::array<std::string_view, page_message_type_count> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = page_message_rows[i].type;
  return names;
}

}  // namespace

// Rows that name just a type and its fields are closed and sent by the host, the defaults of
// HostMessageType. `settingsChanged` lists nothing but is open, so it takes any fields;
// `spellChanged` lists nothing and is closed, so it takes none. A type added here needs
// host_message_type_count raised too.
const std::array<HostMessageType, host_message_type_count> host_message_types{{
    {"host", host_fields},
    {"keymap", keymap_fields},
    {"windowState", window_state_fields},
    {"tabState", tab_state_fields},
    {"settingsChanged", {}, true},
    {"updateState", update_state_fields},
    {"dialog", dialog_fields, true},
    {"captionHover", caption_hover_fields, false, false},
    {"command", command_fields},
    {"shellReply", shell_reply_fields},
    {"open", open_fields},
    {"mode", mode_fields},
    {"show", doc_id_fields},
    {"close", doc_id_fields},
    {"recoveryDone", doc_id_fields},
    {"external", external_fields},
    {"written", written_fields},
    {"writeFailed", write_failed_fields},
    {"saved", saved_fields},
    {"theme", theme_fields},
    {"settings", settings_fields},
    {"layout", layout_fields},
    {"request", request_fields},
    {"spellResult", spell_result_fields},
    {"spellSuggestResult", spell_suggest_result_fields},
    {"spellChanged", {}},
    {"fileDrag", file_drag_fields},
}};

const std::array<std::string_view, page_message_type_count> page_message_types = page_type_names();

const HostMessageType* find_host_message_type(std::string_view type) {
  // An exact match that respects case. The returned pointer leads into the constant table, so it
  // stays valid while the program runs.
  const auto row = std::ranges::find(host_message_types, type, &HostMessageType::type);
  return row == host_message_types.end() ? nullptr : &*row;
}

bool follows_host_message_table(const Json& message) {
  // The test for an empty object must come before begin() is read, as there would be no first key.
  // The check relies on Json keeping its keys in the order they were written.
  if (!message.is_object() || message.empty() || message.begin().key() != "type") return false;
  const Json& type = message.begin().value();
  const HostMessageType* row = type.is_string() ? find_host_message_type(type.get_ref<const std::string&>()) : nullptr;
  if (!row) return false;
  std::size_t next = 0;  // the first field that may still follow
  for (auto it = std::next(message.begin()); it != message.end(); ++it) {
    const auto field = std::ranges::find(row->fields, it.key());
    if (field == row->fields.end()) {
      if (!row->open) return false;
      // An extra field of an open row does not move `next`, so listed fields may still come after
      // it.
      continue;
    }
    const auto index = static_cast<std::size_t>(field - row->fields.begin());
    // For `external`, `docId` (0) and then `version` (2) leave `next` at 3; a `text` (1) after
    // them is out of order and fails. Skipping fields is fine.
    if (index < next) return false;
    next = index + 1;
  }
  // Just keys and their order were checked, not the values. A message with nothing but its `type`
  // passes too.
  return true;
}

std::optional<PageMessage> read_page_message(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto type = text_member(message, "type");
  if (!type) return std::nullopt;
  const auto row = std::ranges::find(page_message_rows, *type, &PageMessageRow::type);
  if (row == page_message_rows.end()) return std::nullopt;
  // The reader may still return none, so the caller cannot tell a failed check from an unknown
  // type.
  return row->read(message);
}

std::string_view page_message_type(const PageMessage& message) {
  // Relies on rows and alternatives having the same order: DirtyMessage has index 6 and finds
  // "dirty" in the seventh row. The static_assert in the header compares the counts alone, so two
  // swapped rows would compile and give wrong names here.
  return page_message_rows[message.index()].type;
}

}  // namespace tv::app
