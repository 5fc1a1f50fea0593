/*
 * Reads parsed JSON values as typed results, or as errors that name the place. A reader pairs a
 * pointer to one value with its path; `member` and `element` make readers one step deeper, and the
 * typed getters return either the value or the error built by `wrong_type`. `json_read_error_text`
 * later adds the position in the source text. Readers do not own the JSON, so it must outlive them
 * and the pointers they return.
 */
#include "core/base/json_read.h"

#include <fmt/format.h>

namespace tv {

std::string json_read_error_text(const JsonReadError& error, const StrictJson* source) {
  // The position needs a source, a path in the error and a position known for that path; if one is
  // missing, the plain message is returned.
  if (source != nullptr && error.at) {
    if (const auto position = source->position_of(*error.at)) {
      return fmt::format("{} at {}", error.message, position_text(*position));
    }
  }
  return error.message;
}

std::string_view json_type_phrase(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: break;
  }
  return "no value";
}

const Json* find_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  // The pointer leads into `object` itself, so it must not be used after the object is destroyed
  // or its members are changed.
  return found == object.end() ? nullptr : &*found;
}

void append_member(Json& object, std::string key, Json value) {
  // The library's object is a vector of members underneath; pushing onto it skips the search.
  object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

// The caller passes the value it already holds, so no search is made here; `key` only extends a
// copy of the path.
JsonValueReader JsonValueReader::member(const std::string& key, const Json& value) const {
  JsonPath path = path_;
  path.emplace_back(key);
  return {value, std::move(path)};
}

JsonValueReader JsonValueReader::element(std::size_t index) const {
  JsonPath path = path_;
  path.emplace_back(index);
  // The const index operator makes no bounds check: the caller must know that the value is an
  // array with more than `index` elements.
  return {(*value_)[index], std::move(path)};
}

JsonReadError JsonValueReader::wrong_type(std::string_view expected) const {
  return {fmt::format("{}: expected {}, found {}", json_path_text(path_), expected, json_type_phrase(*value_)), path_};
}

JsonRead<std::string> JsonValueReader::string() const {
  if (!value_->is_string()) return std::unexpected(wrong_type("a string"));
  return value_->get<std::string>();
}

JsonRead<std::optional<std::string>> JsonValueReader::optional_string() const {
  // Null is a success that holds an empty optional, distinct from the error for a wrong type.
  if (value_->is_null()) return std::optional<std::string>();
  if (!value_->is_string()) return std::unexpected(wrong_type("a string or null"));
  return value_->get<std::string>();
}

JsonRead<bool> JsonValueReader::boolean() const {
  if (!value_->is_boolean()) return std::unexpected(wrong_type("true or false"));
  return value_->get<bool>();
}

JsonRead<std::optional<bool>> JsonValueReader::optional_boolean() const {
  if (value_->is_null()) return std::optional<bool>();
  if (!value_->is_boolean()) return std::unexpected(wrong_type("true, false or null"));
  return value_->get<bool>();
}

JsonRead<double> JsonValueReader::number() const {
  if (!value_->is_number()) return std::unexpected(wrong_type("a number"));
  return value_->get<double>();
}

JsonRead<const Json*> JsonValueReader::object() const {
  if (!value_->is_object()) return std::unexpected(wrong_type("an object"));
  return value_;
}

JsonRead<const Json*> JsonValueReader::array() const {
  if (!value_->is_array()) return std::unexpected(wrong_type("an array"));
  return value_;
}

}  // namespace tv
