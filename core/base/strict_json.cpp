#include "core/base/strict_json.h"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <utility>

namespace tv {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Hands the text to the library byte by byte and keeps count of how far it has read, so that
// errors found by the SAX handler (which the library gives no position) can name one.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* begin, const char* at, std::size_t* bytes_read)
      : begin_(begin), at_(at), bytes_read_(bytes_read) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (bytes_read_ != nullptr) *bytes_read_ = static_cast<std::size_t>(at_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at_ == b.at_; }

 private:
  const char* begin_ = nullptr;
  const char* at_ = nullptr;
  std::size_t* bytes_read_ = nullptr;
};

// Turns byte offsets into lines and columns. Offsets only grow while a text is read, so the
// count moves forward from the last offset asked for.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text) : text_(text) {}

  TextPosition at(std::size_t offset) {
    if (offset < offset_) {
      offset_ = 0;
      line_ = 1;
      line_start_ = 0;
    }
    for (; offset_ < offset && offset_ < text_.size(); ++offset_) {
      if (text_[offset_] == '\n') {
        ++line_;
        line_start_ = offset_ + 1;
      }
    }
    return {line_, offset - line_start_};
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

class DomBuilder {
 public:
  DomBuilder(std::string_view text, const StrictJsonOptions& options, StrictJson& out)
      : options_(options), out_(out), lines_(text) {}

  std::size_t bytes_read = 0;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(std::int64_t value) { return put(Json(value)); }
  bool number_unsigned(std::uint64_t value) { return put(Json(value)); }
  bool number_float(double value, const std::string& /*text*/) { return put(Json(value)); }
  bool string(std::string& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t& /*value*/) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    Json& object = *stack_.back();
    if (object.contains(key) && options_.duplicate_fails && options_.duplicate_fails(path_, key)) {
      return fail(fmt::format("duplicate key \"{}\"", key));
    }
    pending_key_ = std::move(key);
    if (options_.record_positions) {
      path_.emplace_back(pending_key_);
      out_.positions[json_pointer(path_)] = lines_.at(bytes_read);
      path_.pop_back();
    }
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) {
    error_ = json_error_description(error);
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool fail(std::string_view problem) {
    error_ = fmt::format("{} at {}", problem, position_text(lines_.at(bytes_read)));
    return false;
  }

  // Where the next value goes: the root, the end of the array, or the pending key's slot.
  Json* slot_for_next() {
    if (stack_.empty()) return &out_.value;
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      const std::size_t index = parent.size();
      if (options_.record_positions) {
        path_.emplace_back(index);
        out_.positions[json_pointer(path_)] = lines_.at(bytes_read);
        path_.pop_back();
      }
      parent.push_back(nullptr);
      return &parent.back();
    }
    return &parent[pending_key_];
  }

  bool put(Json value) {
    *slot_for_next() = std::move(value);
    return true;
  }

  bool open(Json container) {
    if (stack_.size() + 1 > options_.max_depth) {
      return fail(fmt::format("the value nests deeper than {} levels", options_.max_depth));
    }
    const bool root = stack_.empty();
    const bool in_array = !root && stack_.back()->is_array();
    const std::size_t index = in_array ? stack_.back()->size() : 0;
    Json* slot = slot_for_next();
    *slot = std::move(container);
    if (!root) {
      if (in_array) {
        path_.emplace_back(index);
      } else {
        path_.emplace_back(pending_key_);
      }
    }
    // Pointers into the parents stay valid: a parent takes no new member while a child is open.
    stack_.push_back(slot);
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (!stack_.empty()) path_.pop_back();
    return true;
  }

  const StrictJsonOptions& options_;
  StrictJson& out_;
  LineCounter lines_;
  std::vector<Json*> stack_;
  JsonPath path_;
  std::string pending_key_;
  std::string error_;
};

void append_pointer_token(std::string& out, std::string_view key) {
  for (const char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string json_error_description(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::string json_pointer(std::span<const JsonPathStep> path) {
  std::string out;
  for (const auto& step : path) {
    out += '/';
    if (const auto* key = std::get_if<std::string>(&step)) {
      append_pointer_token(out, *key);
    } else {
      out += std::to_string(std::get<std::size_t>(step));
    }
  }
  return out;
}

std::string json_path_text(std::span<const JsonPathStep> path) {
  if (path.empty()) return "the value";
  std::string out;
  for (const auto& step : path) {
    if (const auto* key = std::get_if<std::string>(&step)) {
      if (!out.empty()) out += '.';
      out += *key;
    } else {
      out += fmt::format("[{}]", std::get<std::size_t>(step));
    }
  }
  return out;
}

std::string position_text(TextPosition position) {
  return fmt::format("line {}, column {}", position.line, position.column);
}

bool every_duplicate_fails(std::span<const JsonPathStep> /*object_path*/, std::string_view /*key*/) {
  return true;
}

std::optional<TextPosition> StrictJson::position_of(std::span<const JsonPathStep> path) const {
  const auto found = positions.find(json_pointer(path));
  if (found == positions.end()) return std::nullopt;
  return found->second;
}

std::expected<StrictJson, std::string> parse_strict_json(std::string_view text, const StrictJsonOptions& options) {
  // The library skips a byte-order mark silently; JSON text has none (RFC 8259, section 8.1).
  if (text.starts_with(byte_order_mark)) {
    return std::unexpected(std::string("the text begins with a byte-order mark"));
  }
  // The library takes a NUL byte for the end of the text, so whatever follows one would be
  // ignored without a word. JSON text never holds one (a string must escape it).
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(fmt::format("a NUL byte at {}", position_text(LineCounter(text).at(nul + 1))));
  }
  StrictJson out;
  DomBuilder builder(text, options, out);
  bool ok = false;
  try {
    const CountingIterator first(text.data(), text.data(), &builder.bytes_read);
    const CountingIterator last(text.data(), text.data() + text.size(), nullptr);
    ok = Json::sax_parse(first, last, &builder, nlohmann::detail::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false);
  } catch (const Json::exception& error) {
    return std::unexpected(json_error_description(error));
  }
  if (!ok) return std::unexpected(builder.error());
  return out;
}

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
  auto parsed = parse_strict_json(text, {.duplicate_fails = every_duplicate_fails});
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->value);
}

}  // namespace tv
