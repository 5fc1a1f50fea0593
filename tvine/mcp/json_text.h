#pragma once
// The server's JSON text, byte for byte as the library writes it, in one pass over each string.
// A tool's result is written twice, first as pretty text and then as the text member of the
// answer line, and the library escapes a string one byte at a time: for a document of a mebibyte
// that double escaping cost more than the app's own answer.

#include <string>

#include "core/base/strict_json.h"

namespace tv::mcp {

// Whether U+2028 and U+2029 inside strings stay as they are or are written \u2028 and \u2029.
enum class LineSeparators { Kept, Escaped };

// `value.dump(indent, ' ', false, Json::error_handler_t::replace)`: compact for a negative
// `indent`, else pretty with that many spaces a level; a string that is not UTF-8 gets the
// library's replacement characters. With `Escaped`, the line separators of every string are
// escaped after that.
[[nodiscard]] std::string json_text(const Json& value, int indent, LineSeparators separators = LineSeparators::Kept);

}  // namespace tv::mcp
