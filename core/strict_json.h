#pragma once
// JSON read strictly: exactly one value with nothing but white space after it, no byte-order
// mark, no object that repeats a key, and no nesting deeper than 128 levels. nlohmann's parser
// alone skips a mark and keeps the last of two equal keys without a word, so a damaged file
// would be half read instead of refused.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tv {

inline constexpr int max_json_depth = 128;

// The value, or a short English description of what is wrong with the text.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> parse_json_strict(std::string_view text);

}  // namespace tv
