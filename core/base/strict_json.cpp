#include "core/base/strict_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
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
      : options_(options), out_(out), text_(text), lines_(text) {}

  std::size_t bytes_read = 0;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool value) { return put(Json(value)); }
  bool number_integer(std::int64_t value) {
    // The library hands integers over without their text; the only one whose text its writer
    // does not give back is a negative zero.
    if (value == 0 && options_.keep_number_texts && last_token_is_negative_zero()) keep_number_text("-0");
    return put(Json(value));
  }
  bool number_unsigned(std::uint64_t value) { return put(Json(value)); }
  bool number_float(double value, const std::string& text) {
    Json number(value);
    if (options_.keep_number_texts && number.dump() != text) keep_number_text(text);
    return put(std::move(number));
  }
  bool string(std::string& value) { return put(Json(std::move(value))); }
  bool binary(Json::binary_t& /*value*/) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    pending_member_ = stack_.back().find(key);
    if (pending_member_ && options_.duplicate_fails && options_.duplicate_fails(path_, key)) {
      return fail(fmt::format("duplicate key \"{}\"", key));
    }
    pending_key_ = std::move(key);
    // The later value replaces the earlier one, and with it the texts of its numbers.
    if (pending_member_ && options_.keep_number_texts) forget_number_texts(pointer_of_next());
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
  // Whether the number just read was written "-0". The lexer has read one character past a
  // number (which it keeps for the next token) unless the text ended, and that character is
  // never a digit.
  [[nodiscard]] bool last_token_is_negative_zero() const {
    std::size_t end = std::min(bytes_read, text_.size());
    if (end > 0 && !(text_[end - 1] >= '0' && text_[end - 1] <= '9')) --end;
    return end >= 2 && text_.substr(end - 2, 2) == "-0";
  }

  // The JSON pointer of the value that comes next.
  [[nodiscard]] std::string pointer_of_next() {
    if (stack_.empty()) return json_pointer(path_);
    const Json& parent = stack_.back().value();
    if (parent.is_array()) {
      path_.emplace_back(parent.size());
    } else {
      path_.emplace_back(pending_key_);
    }
    std::string pointer = json_pointer(path_);
    path_.pop_back();
    return pointer;
  }

  void keep_number_text(std::string text) { out_.number_texts[pointer_of_next()] = std::move(text); }

  // Drops the texts kept for the value at `pointer` and for everything inside it.
  void forget_number_texts(const std::string& pointer) {
    auto& texts = out_.number_texts;
    texts.erase(pointer);
    const std::string inside = pointer + "/";
    for (auto it = texts.lower_bound(inside); it != texts.end() && it->first.starts_with(inside);) it = texts.erase(it);
  }

  bool fail(std::string_view problem) {
    error_ = fmt::format("{} at {}", problem, position_text(lines_.at(bytes_read)));
    return false;
  }

  // An object or array being filled. An insertion-ordered object finds a key by walking its
  // members; for an object of thousands of members that would cost the square of its size, so a
  // large one gets an index of its keys.
  class Open {
   public:
    explicit Open(Json* value) : value_(value) {}
    [[nodiscard]] Json& value() const { return *value_; }

    // The members as the vector they are kept in (the map's own `[]` takes a key).
    [[nodiscard]] Json::object_t::Container& members() const { return value_->get_ref<Json::object_t&>(); }

    // The position of the member `key`, when the object has one.
    std::optional<std::size_t> find(const std::string& key) {
      const auto& members = this->members();
      if (members.size() < indexed_from) {
        for (std::size_t i = 0; i < members.size(); ++i) {
          if (members[i].first == key) return i;
        }
        return std::nullopt;
      }
      if (index_.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) index_.emplace(members[i].first, i);
      }
      const auto found = index_.find(key);
      if (found == index_.end()) return std::nullopt;
      return found->second;
    }

    // A new member at the end, without a search (`find` said the key is new).
    Json& append(const std::string& key) {
      auto& members = this->members();
      if (!index_.empty()) index_.emplace(key, members.size());
      members.emplace_back(key, nullptr);
      return members.back().second;
    }

    Json& member_at(std::size_t position) { return members()[position].second; }

   private:
    // Below this size a walk is as quick as a look-up.
    static constexpr std::size_t indexed_from = 32;
    Json* value_;
    std::unordered_map<std::string, std::size_t> index_;
  };

  // Where the next value goes: the root, the end of the array, or the pending key's slot.
  Json* slot_for_next() {
    if (stack_.empty()) return &out_.value;
    Json& parent = stack_.back().value();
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
    // A repeated key that the rule lets through: the later value in the first place.
    if (pending_member_) return &stack_.back().member_at(*pending_member_);
    return &stack_.back().append(pending_key_);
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
    const bool in_array = !root && stack_.back().value().is_array();
    const std::size_t index = in_array ? stack_.back().value().size() : 0;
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
    stack_.emplace_back(slot);
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (!stack_.empty()) path_.pop_back();
    return true;
  }

  const StrictJsonOptions& options_;
  StrictJson& out_;
  std::string_view text_;
  LineCounter lines_;
  std::vector<Open> stack_;
  JsonPath path_;
  std::string pending_key_;
  // Where the pending key already stands in its object, when it is a repeated one.
  std::optional<std::size_t> pending_member_;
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

namespace {

// Whether `text` reads as exactly this number: the same kind of number with the same bits.
bool text_reads_as(std::string_view text, const Json& number) {
  Json read;
  try {
    read = Json::parse(text);
  } catch (const Json::exception&) {
    return false;
  }
  if (read.type() != number.type()) return false;
  if (number.is_number_float()) {
    return std::bit_cast<std::uint64_t>(read.get<double>()) == std::bit_cast<std::uint64_t>(number.get<double>());
  }
  return read == number;
}

// What the library's serializer does for `dump(indent)`, with the number texts in between.
class TextKeepingWriter {
 public:
  TextKeepingWriter(int indent, const NumberTexts& texts) : indent_(indent), texts_(texts) {}

  void write(const Json& value, int depth) {
    switch (value.type()) {
      case Json::value_t::object: return write_container(value, depth, '{', '}');
      case Json::value_t::array: return write_container(value, depth, '[', ']');
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        if (const auto found = texts_.find(pointer_); found != texts_.end() && text_reads_as(found->second, value)) {
          out_ += found->second;
          return;
        }
        break;
      default: break;
    }
    out_ += scalar(value);
  }

  [[nodiscard]] std::string take() { return std::move(out_); }

 private:
  static std::string scalar(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

  void write_container(const Json& value, int depth, char open, char close) {
    if (value.empty()) {
      out_ += open;
      out_ += close;
      return;
    }
    const bool pretty = indent_ >= 0;
    out_ += open;
    if (pretty) out_ += '\n';
    std::size_t index = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++index) {
      if (index > 0) out_ += pretty ? ",\n" : ",";
      if (pretty) out_.append(static_cast<std::size_t>(indent_ * (depth + 1)), ' ');
      const std::size_t pointer_size = pointer_.size();
      pointer_ += '/';
      if (value.is_object()) {
        append_pointer_token(pointer_, it.key());
        out_ += scalar(Json(it.key()));
        out_ += pretty ? ": " : ":";
      } else {
        pointer_ += std::to_string(index);
      }
      write(*it, depth + 1);
      pointer_.resize(pointer_size);
    }
    if (pretty) {
      out_ += '\n';
      out_.append(static_cast<std::size_t>(indent_ * depth), ' ');
    }
    out_ += close;
  }

  int indent_;
  const NumberTexts& texts_;
  std::string pointer_;
  std::string out_;
};

}  // namespace

std::string dump_with_number_texts(const Json& value, int indent, const NumberTexts& texts) {
  if (texts.empty()) return value.dump(indent, ' ', false, Json::error_handler_t::replace);
  TextKeepingWriter writer(indent, texts);
  writer.write(value, 0);
  return writer.take();
}

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
  auto parsed = parse_strict_json(text, {.duplicate_fails = every_duplicate_fails});
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->value);
}

}  // namespace tv
