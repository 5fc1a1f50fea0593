#pragma once
// The colour records of the settings: the user's colour choices for text elements, and the
// palette that the page computes from its stylesheet and reports to the host.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_read.h"

namespace tv {

// The user's colour for seven kinds of text element: a colour name, or none for the theme's own.
struct ColorChoices {
  std::optional<std::string> links;
  std::optional<std::string> headings;
  std::optional<std::string> bold;
  std::optional<std::string> italic;
  std::optional<std::string> highlight;  // highlighted text
  std::optional<std::string> code;       // inline code
  std::optional<std::string> flash;      // text an agent or another program changed
  friend bool operator==(const ColorChoices&, const ColorChoices&) = default;
};

// The window chrome of one theme in one appearance; each "#" and six hexadecimal digits.
struct ChromeColors {
  std::string surface;
  std::string strip;
  std::string strip_hover;
  std::string text;
  std::string text_muted;
  std::string border;
  std::string accent;
  friend bool operator==(const ChromeColors&, const ChromeColors&) = default;
};

struct PaletteTheme {
  std::string name;   // the theme's id, such as "blatt"
  std::string label;  // as shown to the user
  ChromeColors light;
  ChromeColors dark;
  friend bool operator==(const PaletteTheme&, const PaletteTheme&) = default;
};

struct PaletteColor {
  std::string name;  // such as "violet"
  std::string label;
  std::string light;
  std::string dark;
  friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

struct Palette {
  std::vector<PaletteTheme> themes;
  std::vector<PaletteColor> colors;
  friend bool operator==(const Palette&, const Palette&) = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour elements in field order: "links", "headings", "bold", "italic", "highlight",
// "code", "flash".
inline constexpr std::array<std::string_view, 7> color_elements{"links",     "headings", "bold", "italic",
                                                                "highlight", "code",     "flash"};
// The JSON names of the fields of `ChromeColors`, `PaletteTheme`, `PaletteColor` and `Palette`.
inline constexpr std::array<std::string_view, 7> chrome_color_fields{"surface",   "strip",  "stripHover", "text",
                                                                     "textMuted", "border", "accent"};
inline constexpr std::array<std::string_view, 4> palette_entry_fields{"name", "label", "light", "dark"};
inline constexpr std::array<std::string_view, 2> palette_fields{"themes", "colors"};

// The colour names a colour choice may hold, in the order the page offers them.
inline constexpr std::array<std::string_view, 9> color_names{"violet", "blue", "teal", "green", "amber",
                                                             "orange", "red",  "pink", "gray"};

// The colour of one element by its name, or nullptr for a name that is not one of the seven.
[[nodiscard]] std::optional<std::string>* color_choice_slot(ColorChoices& colors, std::string_view element);

// Reading: the value must be an object; members that are not fields are skipped; a field of the
// wrong type fails. The colour names and values are not checked here.
[[nodiscard]] JsonRead<ColorChoices> read_color_choices(const JsonValueReader& value);
[[nodiscard]] JsonRead<Palette> read_palette(const JsonValueReader& value);

// The written form: every field, in field order.
[[nodiscard]] Json color_choices_to_json(const ColorChoices& colors);
[[nodiscard]] Json palette_to_json(const Palette& palette);

// Whether a repeated key in the object at `object_path` inside a palette (the path counted from
// the palette itself) names one of its records' fields.
[[nodiscard]] bool is_palette_field(std::span<const JsonPathStep> object_path, std::string_view key);

// The colour of a valid colour text: exactly "#" and six hexadecimal digits (either case); no
// short form, no alpha, no blanks around it.
[[nodiscard]] std::optional<Rgb> parse_hex_color(std::string_view text);
// Whether all seven chrome colours are valid colours.
[[nodiscard]] bool chrome_colors_valid(const ChromeColors& colors);

// Sets one element's colour (none: the theme's own). The colour is not checked here; an element
// name outside the seven is refused and nothing changes.
[[nodiscard]] std::expected<void, std::string> set_color_choice(ColorChoices& colors, std::string_view element,
                                                                std::optional<std::string> color);

// The palette without its broken entries: a theme or colour is kept when its name is not blank,
// its colours are valid and no earlier kept one has the same name; a blank label becomes the
// name. None when no theme is left (the colours go with it).
[[nodiscard]] std::optional<Palette> sanitize_palette(const Palette& palette);

// The palette the page reports, read like the settings' `palette` and cleaned; none when it does
// not read or no theme survives.
[[nodiscard]] std::optional<Palette> palette_from_json_value(const Json& value);

}  // namespace tv
