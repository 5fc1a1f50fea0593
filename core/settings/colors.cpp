/*
 * Turns colour choices and palettes from JSON into records and back, and checks and cleans what
 * was read. Reading goes through `read_record`, which matches each object key to an index in a
 * field-name array; the callbacks use that index to pick the struct member to fill. Reading checks
 * only the JSON shape, while `sanitize_palette` later checks colour values, blank names and
 * duplicates. `palette_from_json_value` runs both steps in that order. The member tables below
 * must stay in step with the name arrays in the header, since an index is the only link between
 * them.
 */
#include "core/settings/colors.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base/unicode.h"

namespace tv {

namespace {

// Parallel to `color_elements`: position i in both arrays must mean the same element, so "bold" at
// index 2 pairs with `ColorChoices::bold`. All members have one type, so a swapped pair would
// still compile and would read and write the wrong element.
constexpr std::array<std::optional<std::string> ColorChoices::*, 7> color_members{
    &ColorChoices::links,     &ColorChoices::headings, &ColorChoices::bold, &ColorChoices::italic,
    &ColorChoices::highlight, &ColorChoices::code,     &ColorChoices::flash};

// Parallel to `chrome_color_fields`, where the JSON spelling can differ from the member's: index 2
// is "stripHover" there and `strip_hover` here.
constexpr std::array<std::string ChromeColors::*, 7> chrome_members{
    &ChromeColors::surface,    &ChromeColors::strip,  &ChromeColors::strip_hover, &ChromeColors::text,
    &ChromeColors::text_muted, &ChromeColors::border, &ChromeColors::accent};

// Parallel to `palette_entry_fields`. A `PaletteTheme` shares those field names but cannot use
// such a table, because its light and dark are `ChromeColors` and not strings.
constexpr std::array<std::string PaletteColor::*, 4> palette_color_members{&PaletteColor::name, &PaletteColor::label,
                                                                           &PaletteColor::light, &PaletteColor::dark};

// The position of `key` among the names, compared exactly, so "Links" does not find "links".
template <std::size_t N>
std::optional<std::size_t> field_index(const std::array<std::string_view, N>& fields, std::string_view key) {
  const auto found = std::find(fields.begin(), fields.end(), key);
  if (found == fields.end()) return std::nullopt;
  return static_cast<std::size_t>(found - fields.begin());
}

// Walks the members of an object; `read_field` gets the index of each member that is a field.
// Other members are skipped with their values.
template <std::size_t N, class ReadField>
JsonRead<void> read_record(const JsonValueReader& value, const std::array<std::string_view, N>& fields,
                           ReadField read_field) {
  auto object = value.object();
  if (!object) return std::unexpected(object.error());
  for (const auto& [key, member] : (*object)->items()) {
    const auto index = field_index(fields, key);
    if (!index) continue;
    // The first field that fails ends the walk, and its error becomes the result for the whole
    // record.
    if (auto read = read_field(*index, value.member(key, member)); !read) return read;
  }
  // A field that the object lacks is no error: the record keeps its default, an empty string or no
  // colour. For palettes the later cleaning catches this, as an empty string is not a valid
  // colour.
  return {};
}

JsonRead<ChromeColors> read_chrome_colors(const JsonValueReader& value) {
  ChromeColors colors;
  auto read = read_record(value, chrome_color_fields, [&](std::size_t index, const JsonValueReader& field) {
    auto text = field.string();
    if (!text) return JsonRead<void>(std::unexpected(text.error()));
    colors.*chrome_members[index] = std::move(*text);
    return JsonRead<void>();
  });
  if (!read) return std::unexpected(read.error());
  return colors;
}

JsonRead<PaletteTheme> read_palette_theme(const JsonValueReader& value) {
  PaletteTheme theme;
  auto read = read_record(value, palette_entry_fields, [&](std::size_t index, const JsonValueReader& field) {
    // Indexes follow `palette_entry_fields`: 0 and 1 are the strings name and label, 2 and 3 are
    // the light and dark objects, which are read as records of their own.
    if (index < 2) {
      auto text = field.string();
      if (!text) return JsonRead<void>(std::unexpected(text.error()));
      (index == 0 ? theme.name : theme.label) = std::move(*text);
      return JsonRead<void>();
    }
    auto chrome = read_chrome_colors(field);
    if (!chrome) return JsonRead<void>(std::unexpected(chrome.error()));
    (index == 2 ? theme.light : theme.dark) = std::move(*chrome);
    return JsonRead<void>();
  });
  if (!read) return std::unexpected(read.error());
  return theme;
}

// Reads the same four keys as a theme, but here light and dark are single colour strings, so one
// callback serves all indexes through `palette_color_members`.
JsonRead<PaletteColor> read_palette_color(const JsonValueReader& value) {
  PaletteColor color;
  auto read = read_record(value, palette_entry_fields, [&](std::size_t index, const JsonValueReader& field) {
    auto text = field.string();
    if (!text) return JsonRead<void>(std::unexpected(text.error()));
    color.*palette_color_members[index] = std::move(*text);
    return JsonRead<void>();
  });
  if (!read) return std::unexpected(read.error());
  return color;
}

template <class T, class ReadElement>
JsonRead<std::vector<T>> read_list(const JsonValueReader& value, ReadElement read_element) {
  auto array = value.array();
  if (!array) return std::unexpected(array.error());
  std::vector<T> out;
  out.reserve((*array)->size());
  for (std::size_t i = 0; i < (*array)->size(); ++i) {
    auto element = read_element(value.element(i));
    // One element of the wrong shape fails the whole list. Leaving out single bad entries happens
    // only in `kept_entries`, after reading has succeeded.
    if (!element) return std::unexpected(element.error());
    out.push_back(std::move(*element));
  }
  return out;
}

Json chrome_colors_to_json(const ChromeColors& colors) {
  Json out = Json::object();
  for (std::size_t i = 0; i < chrome_members.size(); ++i) out[chrome_color_fields[i]] = colors.*chrome_members[i];
  return out;
}

bool is_one_of(std::span<const std::string_view> names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// The value 0 to 15 of one digit in either case: 'b' gives 1 + 10 = 11. None for any other
// character.
std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

bool is_blank(std::string_view text) {
  return trim(text).empty();
}

// Keeps the entries that pass `valid` and whose names no earlier kept entry has; fills blank
// labels with the name.
template <class Entry, class Valid>
std::vector<Entry> kept_entries(const std::vector<Entry>& entries, Valid valid) {
  std::vector<Entry> kept;
  for (const auto& entry : entries) {
    // Broken entries are passed over before the duplicate test, so they do not claim their name:
    // an invalid "violet" followed by a valid one leaves the second in the result.
    if (is_blank(entry.name) || !valid(entry)) continue;
    // Names are compared as written, without trimming, so "blatt" and " blatt" count as two names.
    const bool taken =
        std::any_of(kept.begin(), kept.end(), [&](const Entry& earlier) { return earlier.name == entry.name; });
    if (taken) continue;
    Entry copy = entry;
    // The name is known not to be blank at this point, so no kept entry ends up with a blank
    // label.
    if (is_blank(copy.label)) copy.label = copy.name;
    kept.push_back(std::move(copy));
  }
  return kept;
}

}  // namespace

std::optional<Rgb> parse_hex_color(std::string_view text) {
  // The length test comes first and makes the fixed positions 0 to 6 below valid to read, also for
  // an empty text.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> bytes{};
  // Byte i takes the digits at 1 + 2i and 2 + 2i: positions 1 and 2 for red, 3 and 4 for green, 5
  // and 6 for blue.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto high = hex_digit(text[1 + 2 * i]);
    const auto low = hex_digit(text[2 + 2 * i]);
    if (!high || !low) return std::nullopt;
    // At most 15 * 16 + 15 = 255, so the cast loses nothing. For "#0aF1b2" the bytes are 10, 241
    // and 178.
    bytes[i] = static_cast<std::uint8_t>(*high * 16 + *low);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

bool chrome_colors_valid(const ChromeColors& colors) {
  return std::all_of(chrome_members.begin(), chrome_members.end(),
                     [&](auto member) { return parse_hex_color(colors.*member).has_value(); });
}

std::expected<void, std::string> set_color_choice(ColorChoices& colors, std::string_view element,
                                                  std::optional<std::string> color) {
  auto* slot = color_choice_slot(colors, element);
  // Returns before the assignment, which is why a refused name leaves `colors` as it was.
  if (slot == nullptr) return std::unexpected(fmt::format("Unknown color element \"{}\".", element));
  *slot = std::move(color);
  return {};
}

std::optional<Palette> sanitize_palette(const Palette& palette) {
  Palette out;
  out.themes = kept_entries(palette.themes, [](const PaletteTheme& theme) {
    return chrome_colors_valid(theme.light) && chrome_colors_valid(theme.dark);
  });
  // Only themes decide whether there is a palette. With at least one theme left, an empty colour
  // list is accepted.
  if (out.themes.empty()) return std::nullopt;
  out.colors = kept_entries(palette.colors, [](const PaletteColor& color) {
    return parse_hex_color(color.light).has_value() && parse_hex_color(color.dark).has_value();
  });
  return out;
}

std::optional<Palette> palette_from_json_value(const Json& value) {
  auto palette = read_palette(JsonValueReader(value, {}));
  // The read error is dropped, since callers only learn that there is no palette. A value of the
  // wrong JSON type therefore costs the whole palette, while a string such as "#00f" costs only
  // its own entry in the cleaning below.
  if (!palette) return std::nullopt;
  return sanitize_palette(*palette);
}

std::optional<std::string>* color_choice_slot(ColorChoices& colors, std::string_view element) {
  const auto index = field_index(color_elements, element);
  if (!index) return nullptr;
  // Points into `colors`, so the pointer must not be used after that object is gone.
  return &(colors.*color_members[*index]);
}

JsonRead<ColorChoices> read_color_choices(const JsonValueReader& value) {
  ColorChoices colors;
  auto read = read_record(value, color_elements, [&](std::size_t index, const JsonValueReader& field) {
    auto text = field.optional_string();
    if (!text) return JsonRead<void>(std::unexpected(text.error()));
    // The text read is itself optional, so "no colour" is stored the same way as a colour name.
    colors.*color_members[index] = std::move(*text);
    return JsonRead<void>();
  });
  if (!read) return std::unexpected(read.error());
  return colors;
}

JsonRead<Palette> read_palette(const JsonValueReader& value) {
  Palette palette;
  auto read = read_record(value, palette_fields, [&](std::size_t index, const JsonValueReader& field) {
    // Index 0 is "themes" and the other branch stands for "colors". A third name in
    // `palette_fields` would also land in that branch unless it gets its own case.
    if (index == 0) {
      auto themes = read_list<PaletteTheme>(field, read_palette_theme);
      if (!themes) return JsonRead<void>(std::unexpected(themes.error()));
      palette.themes = std::move(*themes);
    } else {
      auto colors = read_list<PaletteColor>(field, read_palette_color);
      if (!colors) return JsonRead<void>(std::unexpected(colors.error()));
      palette.colors = std::move(*colors);
    }
    return JsonRead<void>();
  });
  if (!read) return std::unexpected(read.error());
  return palette;
}

Json color_choices_to_json(const ColorChoices& colors) {
  Json out = Json::object();
  for (std::size_t i = 0; i < color_members.size(); ++i) {
    const auto& color = colors.*color_members[i];
    // An element without a colour is written as null and not left out, so the object has all seven
    // keys.
    out[color_elements[i]] = color ? Json(*color) : Json(nullptr);
  }
  return out;
}

Json palette_to_json(const Palette& palette) {
  Json themes = Json::array();
  for (const auto& theme : palette.themes) {
    // These keys are spelled out here, while reading takes them from `palette_entry_fields`; a
    // renamed field must change in both places.
    themes.push_back(Json{{"name", theme.name},
                          {"label", theme.label},
                          {"light", chrome_colors_to_json(theme.light)},
                          {"dark", chrome_colors_to_json(theme.dark)}});
  }
  Json colors = Json::array();
  for (const auto& color : palette.colors) {
    colors.push_back(Json{{"name", color.name}, {"label", color.label}, {"light", color.light}, {"dark", color.dark}});
  }
  return Json{{"themes", std::move(themes)}, {"colors", std::move(colors)}};
}

bool is_palette_field(std::span<const JsonPathStep> object_path, std::string_view key) {
  // Gives nullptr when the step is an array index, so the cases below test it before they
  // dereference it. Both helpers index without a range check and rely on the path length chosen by
  // the switch.
  const auto key_at = [&](std::size_t i) -> const std::string* { return std::get_if<std::string>(&object_path[i]); };
  const auto index_at = [&](std::size_t i) { return std::holds_alternative<std::size_t>(object_path[i]); };
  // The depth tells which record the object is. With the path themes, 0, dark the key "accent" is
  // a field; with colors, 0, light it is not, because a colour's light is a plain string.
  switch (object_path.size()) {
    case 0: return is_one_of(palette_fields, key);
    case 2:  // a theme or a colour: /themes/N, /colors/N
      return key_at(0) != nullptr && is_one_of(palette_fields, *key_at(0)) && index_at(1) &&
             is_one_of(palette_entry_fields, key);
    case 3:  // a theme's chrome colours: /themes/N/light, /themes/N/dark
      return key_at(0) != nullptr && *key_at(0) == "themes" && index_at(1) && key_at(2) != nullptr &&
             (*key_at(2) == "light" || *key_at(2) == "dark") && is_one_of(chrome_color_fields, key);
    // Includes length 1: /themes and /colors are arrays, which have no keys of their own.
    default: return false;
  }
}

}  // namespace tv
