#pragma once
// A fast first reading of JSON text for the large messages of the page and the control socket.
// nlohmann's parser reads a megabyte of document text at about a tenth of the speed of a SIMD
// reader, and the page sends whole documents. `read_json_quickly` builds the same value that
// `Json::parse` builds, or gives nothing: then the caller parses with nlohmann as before, which
// keeps every error text, the handling of numbers a 64-bit integer cannot hold and of texts the
// fast reader refuses (a byte-order mark, nesting past the limit) exactly as they were.
//
// The one difference in values: "-0" reads as the unsigned 0, which compares equal to the signed
// 0 that nlohmann builds.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/base/strict_json.h"

namespace tv {

inline constexpr std::size_t quick_json_depth_max = 1024;

// The value of `text`, or none when the fast reader does not take it. Objects nested deeper
// than `max_depth` give none.
[[nodiscard]] std::optional<Json> read_json_quickly(std::string_view text,
                                                    std::size_t max_depth = quick_json_depth_max);

// `Json::parse(text)`, through the fast reader first.
[[nodiscard]] Json parse_json(std::string_view text);

}  // namespace tv
