/*
 * Reads the settings JSON into AppSettings and writes it back, carrying unknown keys along.
 * parse_settings checks the text, read_settings finds each key's position in settings_keys, and
 * read_key uses that position to pick the field and its reader. Some keys are strict and fail the
 * whole read on a wrong type; others quietly fall back to a default. Unknown members are kept in
 * other_keys, with the original spelling of their numbers beside them, and write_settings_json
 * puts both back after the known keys. A key that is absent leaves its field at the initial value.
 */
#include "core/settings/settings.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/fatal.h"

namespace tv {

namespace {

constexpr std::array<std::string_view, 2> new_sheet_fields{"location", "folder"};
// Positions carry meaning in read_window: 0 to 3 are the numbers, 4 is maximized and 5 is dark. A
// name inserted elsewhere than at the end would send values to the wrong field.
constexpr std::array<std::string_view, 6> window_fields{"left", "top", "width", "height", "maximized", "dark"};

constexpr std::string_view spellcheck_type_message = "spellcheck must be true, false, or an object";

// The position is the useful result, since read_key and read_window choose the field by it. Names
// are matched exactly, case included.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view key) {
  const auto found = std::find(names.begin(), names.end(), key);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view key) {
  return index_of(names, key).has_value();
}

// A repeated key fails the read when it is one of the 27, or a field of a nested record.
bool settings_duplicate_fails(std::span<const JsonPathStep> path, std::string_view key) {
  // An empty path means the key stands in the top-level object. A repeated unknown key there does
  // not fail the read.
  if (path.empty()) return contains(settings_keys, key);
  const auto* first = std::get_if<std::string>(&path.front());
  if (first == nullptr) return false;
  const auto rest = path.subspan(1);
  // `rest.empty()` limits the rule to direct members of the record. A repeat deeper down, below a
  // field of newSheet for example, is not counted.
  if (*first == "newSheet") return rest.empty() && contains(new_sheet_fields, key);
  if (*first == "window") return rest.empty() && contains(window_fields, key);
  if (*first == "colors") return rest.empty() && contains(color_elements, key);
  if (*first == "palette") return is_palette_field(rest, key);
  // Keys inside any other top-level value end here, so a second "words" within spellcheck does not
  // fail the read.
  return false;
}

// Lenient: true unless the value is the literal false.
bool read_true_unless_false(const Json& value) {
  // Null, 0 and the string "false" all give true; only a JSON false switches the setting off.
  return !(value.is_boolean() && !value.get<bool>());
}

// Lenient: true only for the literal true.
bool read_true_only_if_true(const Json& value) {
  return value.is_boolean() && value.get<bool>();
}

// A word outside language_words, including one in different case, and a value of another type both
// become "system" and do not fail the read.
std::string read_language(const Json& value) {
  if (value.is_string() && contains(language_words, value.get_ref<const std::string&>())) {
    return value.get<std::string>();
  }
  return "system";
}

// The string elements of an array, in order; other elements are left out.
std::vector<std::string> string_elements(const Json& array) {
  std::vector<std::string> out;
  for (const auto& element : array) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

// Accepts three shapes: null keeps the defaults, a boolean sets only `enabled`, and an object sets
// its fields one by one. Inside the object a member of the wrong type is skipped and its default
// stays, so only a wrong outer type is an error.
JsonRead<SpellcheckSettings> read_spellcheck(const JsonValueReader& field) {
  const Json& value = field.value();
  SpellcheckSettings spellcheck;
  if (value.is_null()) return spellcheck;
  if (value.is_boolean()) {
    spellcheck.enabled = value.get<bool>();
    return spellcheck;
  }
  if (!value.is_object()) return std::unexpected(JsonReadError{std::string(spellcheck_type_message), std::nullopt});
  for (const auto& [key, member] : value.items()) {
    if (key == "enabled" && member.is_boolean()) {
      spellcheck.enabled = member.get<bool>();
    } else if (key == "languages" && member.is_array()) {
      spellcheck.languages = string_elements(member);
    } else if (key == "words" && member.is_array()) {
      spellcheck.words = string_elements(member);
    }
  }
  return spellcheck;
}

JsonRead<NewSheetSettings> read_new_sheet(const JsonValueReader& field) {
  auto object = field.object();
  if (!object) return std::unexpected(object.error());
  NewSheetSettings new_sheet;
  for (const auto& [key, member] : (*object)->items()) {
    // The member reader is derived from `field` so that an error inside the record names the full
    // path to the value. Fields with other names are ignored, not kept.
    const auto reader = field.member(key, member);
    if (key == "location") {
      auto location = reader.string();
      if (!location) return std::unexpected(location.error());
      new_sheet.location = std::move(*location);
    } else if (key == "folder") {
      auto folder = reader.optional_string();
      if (!folder) return std::unexpected(folder.error());
      new_sheet.folder = std::move(*folder);
    }
  }
  return new_sheet;
}

JsonRead<std::optional<WindowPlacement>> read_window(const JsonValueReader& field) {
  if (field.value().is_null()) return std::optional<WindowPlacement>();
  auto object = field.object();
  // The reader's own error is replaced, because it knows only of an object while null is allowed
  // here as well.
  if (!object) return std::unexpected(field.wrong_type("an object or null"));
  WindowPlacement window;
  // Runs parallel to the first four names of window_fields, so one branch can store all four
  // numbers. The pointers lead into the local `window` and are used only before it is returned.
  double* const numbers[] = {&window.left, &window.top, &window.width, &window.height};
  for (const auto& [key, member] : (*object)->items()) {
    const auto index = index_of(window_fields, key);
    // An unknown field of the window record is skipped and will be missing from the next write,
    // unlike unknown keys at the top level.
    if (!index) continue;
    const auto reader = field.member(key, member);
    if (*index < 4) {
      auto number = reader.number();
      if (!number) return std::unexpected(number.error());
      *numbers[*index] = *number;
    } else if (*index == 4) {
      auto maximized = reader.boolean();
      if (!maximized) return std::unexpected(maximized.error());
      window.maximized = *maximized;
    } else {
      auto dark = reader.optional_boolean();
      if (!dark) return std::unexpected(dark.error());
      window.dark = *dark;
    }
  }
  return window;
}

// `null` (none) or an object taken unchanged.
JsonRead<std::optional<Json>> read_optional_object(const JsonValueReader& field) {
  if (field.value().is_null()) return std::optional<Json>();
  if (!field.value().is_object()) return std::unexpected(field.wrong_type("an object or null"));
  // The content is not examined here. For the keymap, keymap_from_settings sorts out bad members
  // later, so they do not stop the settings from loading.
  return std::optional<Json>(field.value());
}

// Strict, unlike string_elements: a single element that is not a string fails the whole read, and
// the error points at that element.
JsonRead<std::vector<std::string>> read_string_list(const JsonValueReader& field) {
  auto array = field.array();
  if (!array) return std::unexpected(field.wrong_type("an array of strings"));
  std::vector<std::string> out;
  for (std::size_t i = 0; i < (*array)->size(); ++i) {
    auto text = field.element(i).string();
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

// Moves a read value into its field, or hands the error on.
template <class T, class Field>
JsonRead<void> store(JsonRead<T> read, Field& field) {
  // The field is written only on success. T and Field may differ, which lets a plain value be
  // stored in an optional field.
  if (!read) return std::unexpected(read.error());
  field = std::move(*read);
  return {};
}

// The case numbers are positions in settings_keys, so the two must change together. A key added in
// the middle of that array shifts all later cases, and where the types happen to agree nothing
// would report it.
JsonRead<void> read_key(std::size_t index, const JsonValueReader& field, AppSettings& s) {
  const Json& value = field.value();
  switch (index) {
    case 0: return store(field.string(), s.theme);
    case 1: return store(field.string(), s.theme_name);
    case 2: return store(read_color_choices(field), s.colors);
    case 3: return store(field.number(), s.zoom);
    case 4: return store(read_spellcheck(field), s.spellcheck);
    case 5: return store(field.optional_boolean(), s.show_logo);
    // A value that is not one of the permitted numbers gives the default and not an error, so this
    // key cannot stop the file from loading.
    case 6: s.flash_seconds = flash_seconds_value(value).value_or(default_flash_seconds); return {};
    case 7: s.format_toolbar = read_true_unless_false(value); return {};
    case 8: s.line_numbers = read_true_only_if_true(value); return {};
    case 9: s.word_count = read_true_only_if_true(value); return {};
    case 10: s.render_html = read_true_unless_false(value); return {};
    case 11: s.whats_new = read_true_unless_false(value); return {};
    case 12: s.language = read_language(value); return {};
    case 13: return store(field.boolean(), s.system_title_bar);
    case 14: return store(field.optional_string(), s.update_mode);
    case 15:
      // Null is handled before read_palette is called and means that no palette is set.
      if (value.is_null()) {
        s.palette.reset();
        return {};
      }
      return store(read_palette(field), s.palette);
    case 16: return store(read_optional_object(field), s.keymap);
    case 17: return store(read_new_sheet(field), s.new_sheet);
    case 18:
      if (value.is_null()) {
        s.content_width.reset();
        return {};
      }
      if (!value.is_number()) return std::unexpected(field.wrong_type("a number or null"));
      s.content_width = value.get<double>();
      return {};
    case 19: return store(read_window(field), s.window);
    case 20: return store(read_string_list(field), s.tabs);
    case 21: return store(field.optional_string(), s.active_tab);
    case 22:
      if (value.is_null()) {
        s.windows.reset();
        return {};
      }
      if (!value.is_array()) return std::unexpected(field.wrong_type("an array or null"));
      // Only the outer array is checked. The elements are copied as they are, whatever their type.
      s.windows = std::vector<Json>(value.begin(), value.end());
      return {};
    case 23: return store(read_optional_object(field), s.view_states);
    case 24: return store(read_optional_object(field), s.closed_tables);
    case 25: return store(read_optional_object(field), s.view_modes);
    case 26: return store(read_optional_object(field), s.agent_permissions);
    default: break;
  }
  // The index comes from a lookup in settings_keys, so this is reached only when a name was added
  // there without a case above.
  fatal_error("a settings key without a reader");
}

JsonRead<AppSettings> read_settings(const Json& value) {
  // The root starts with an empty path, and each member reader adds its key, which is how errors
  // deep inside can say where they happened.
  const JsonValueReader root(value, {});
  if (!value.is_object()) {
    return std::unexpected(
        JsonReadError{fmt::format("expected the settings object, found {}", json_type_phrase(value)), JsonPath{}});
  }
  AppSettings settings;
  // Walks the members present, not the list of known keys, so a missing key needs no handling. The
  // first member that fails ends the read and no partial settings are returned.
  for (const auto& [key, member] : value.items()) {
    const auto index = index_of(settings_keys, key);
    if (!index) {
      // The keys of a parsed object are distinct, so none is looked for.
      append_member(settings.other_keys, key, member);
      continue;
    }
    if (auto read = read_key(*index, root.member(key, member), settings); !read) {
      return std::unexpected(read.error());
    }
  }
  return settings;
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json optional_value(const std::optional<Json>& value) {
  return value ? *value : Json(nullptr);
}

Json window_to_json(const WindowPlacement& window) {
  Json out = Json::object();
  out["left"] = window.left;
  out["top"] = window.top;
  out["width"] = window.width;
  out["height"] = window.height;
  out["maximized"] = window.maximized;
  // An unset `dark` is left out and not written as null.
  if (window.dark) out["dark"] = *window.dark;
  return out;
}

}  // namespace

// JSON numbers arrive in three representations, and each is brought to a signed integer before the
// one lookup at the end. A float counts when it is whole: 3.0 becomes 3, while 2.5 is cut to 2,
// differs from itself and is dropped.
std::optional<std::int64_t> flash_seconds_value(const Json& value) {
  std::optional<std::int64_t> whole;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // The limit is tested before the cast, as a large unsigned number would not fit the signed
    // type.
    if (number <= 10) whole = static_cast<std::int64_t>(number);
  } else if (value.is_number_integer()) {
    whole = value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    const double number = value.get<double>();
    // Only small values can be one of the five, so the cast below cannot overflow.
    if (number >= -1.0 && number <= 10.0 && number == static_cast<double>(static_cast<std::int64_t>(number))) {
      whole = static_cast<std::int64_t>(number);
    }
  }
  // The ranges above only make the conversions possible; membership in flash_second_values decides
  // what is accepted.
  if (whole && std::find(flash_second_values.begin(), flash_second_values.end(), *whole) != flash_second_values.end()) {
    return whole;
  }
  return std::nullopt;
}

std::expected<AppSettings, std::string> parse_settings(std::string_view text) {
  auto parsed = parse_strict_json(
      text, {.duplicate_fails = settings_duplicate_fails, .record_positions = true, .keep_number_texts = true});
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto settings = read_settings(parsed->value);
  // The parse result is passed along so that the message can use the recorded positions.
  // settings_from_json_value has no source text and goes without them.
  if (!settings) return std::unexpected(json_read_error_text(settings.error(), &*parsed));
  // Runs after the read has succeeded, while `parsed` still holds the texts.
  keep_number_texts(*settings, parsed->number_texts);
  return std::move(*settings);
}

std::expected<AppSettings, std::string> settings_from_json_value(const Json& value) {
  auto settings = read_settings(value);
  if (!settings) return std::unexpected(json_read_error_text(settings.error()));
  return std::move(*settings);
}

void keep_number_texts(AppSettings& settings, const NumberTexts& texts) {
  for (const auto& [pointer, text] : texts) {
    // An empty pointer means the document itself, which has no top-level key, and the substr below
    // needs at least one character.
    if (pointer.empty()) continue;
    // The first token of the pointer is the top-level key ("~1" and "~0" stand for "/" and "~").
    const std::string_view token = std::string_view(pointer).substr(1, pointer.find('/', 1) - 1);
    // For "/a~1b/0" the token is "a~1b" and the key becomes "a/b". Without a second slash the
    // computed length is huge, and substr then takes all the rest.
    std::string key;
    for (std::size_t i = 0; i < token.size(); ++i) {
      // Both escapes are decoded in one pass, so "~01" gives "~1". Two replacements in a row could
      // turn it into "/".
      if (token[i] == '~' && i + 1 < token.size()) {
        key += token[++i] == '1' ? '/' : '~';
      } else {
        key += token[i];
      }
    }
    // Every key that is not a known one went into `other_keys`.
    if (!contains(settings_keys, key)) settings.other_number_texts.emplace(pointer, text);
  }
}

AppSettings default_settings() {
  // Built once, on the first call, and copied out on each. Parsing an empty object takes the same
  // path as a real file, so defaults and absent keys cannot drift apart.
  static const AppSettings defaults = [] {
    auto settings = parse_settings("{}");
    if (!settings) fatal_error("every field has a default");
    return std::move(*settings);
  }();
  return defaults;
}

// The order of the assignments is the order handed to the writer. Unset optional fields are
// treated in two ways: most are written as null, while showLogo, windows and closedTables are left
// out. The reader accepts null for these as well.
std::string write_settings_json(const AppSettings& s) {
  Json out = Json::object();
  out["theme"] = s.theme;
  out["themeName"] = s.theme_name;
  out["colors"] = color_choices_to_json(s.colors);
  out["zoom"] = s.zoom;
  Json spellcheck = Json::object();
  spellcheck["enabled"] = s.spellcheck.enabled;
  // Null stands for no list, which differs from an empty one. On reading, a null here is not an
  // array and leaves the field at its default.
  spellcheck["languages"] = s.spellcheck.languages ? Json(*s.spellcheck.languages) : Json(nullptr);
  spellcheck["words"] = s.spellcheck.words;
  out["spellcheck"] = std::move(spellcheck);
  if (s.show_logo) out["showLogo"] = *s.show_logo;
  out["flashSeconds"] = s.flash_seconds;
  out["formatToolbar"] = s.format_toolbar;
  out["lineNumbers"] = s.line_numbers;
  out["wordCount"] = s.word_count;
  out["renderHtml"] = s.render_html;
  out["whatsNew"] = s.whats_new;
  out["language"] = s.language;
  out["systemTitleBar"] = s.system_title_bar;
  out["updateMode"] = optional_text(s.update_mode);
  out["palette"] = s.palette ? palette_to_json(*s.palette) : Json(nullptr);
  out["keymap"] = optional_value(s.keymap);
  out["newSheet"] = Json{{"location", s.new_sheet.location}, {"folder", optional_text(s.new_sheet.folder)}};
  out["contentWidth"] = s.content_width ? Json(*s.content_width) : Json(nullptr);
  out["window"] = s.window ? window_to_json(*s.window) : Json(nullptr);
  out["tabs"] = s.tabs;
  out["activeTab"] = optional_text(s.active_tab);
  if (s.windows) out["windows"] = Json(*s.windows);
  out["viewStates"] = optional_value(s.view_states);
  if (s.closed_tables) out["closedTables"] = *s.closed_tables;
  out["viewModes"] = optional_value(s.view_modes);
  out["agentPermissions"] = optional_value(s.agent_permissions);
  // Unknown members follow all known ones, wherever they stood in the text that was read.
  for (const auto& [key, value] : s.other_keys.items()) {
    // An unknown key cannot share a name with a known one: the reader kept those apart. Nor
    // with another unknown one, so none is looked for.
    if (!contains(settings_keys, key)) append_member(out, key, value);
  }
  // Texts the program did not read from JSON (paths from the system) may hold bytes that are
  // not UTF-8; they are written replaced rather than failing the whole file.
  return dump_with_number_texts(out, 2, s.other_number_texts);
}

}  // namespace tv
