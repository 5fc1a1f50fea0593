#include "core/base/quick_json.h"

#include <simdjson.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

namespace tv {

namespace {

namespace dom = simdjson::dom;

Json value_of(dom::element element);

// An object with its members in their order; a key that comes again keeps its first place and
// takes the later value, as the library's own parser does with an insertion-ordered object.
Json object_of(dom::object source) {
  Json object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  const std::size_t count = source.size();
  members.reserve(count);
  // Past a few members a linear search for repeated keys costs the square of the size.
  constexpr std::size_t linear_limit = 16;
  std::unordered_map<std::string_view, std::size_t> index;
  if (count > linear_limit) index.reserve(count);
  for (const dom::key_value_pair field : source) {
    const std::string_view key = field.key;
    std::size_t at = members.size();
    if (count > linear_limit) {
      if (const auto [slot, added] = index.try_emplace(key, at); !added) at = slot->second;
    } else {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (std::next(members.begin(), static_cast<std::ptrdiff_t>(i))->first == key) {
          at = i;
          break;
        }
      }
    }
    Json value = value_of(field.value);
    if (at == members.size()) {
      members.emplace_back(std::string(key), std::move(value));
    } else {
      std::next(members.begin(), static_cast<std::ptrdiff_t>(at))->second = std::move(value);
    }
  }
  return object;
}

Json value_of(dom::element element) {
  using Type = dom::element_type;
  switch (element.type()) {
    case Type::OBJECT: return object_of(dom::object(element));
    case Type::ARRAY: {
      Json array = Json::array();
      const dom::array source(element);
      array.get_ref<Json::array_t&>().reserve(source.size());
      for (const dom::element item : source) array.push_back(value_of(item));
      return array;
    }
    case Type::STRING: return Json(std::string(std::string_view(element)));
    case Type::INT64: {
      // nlohmann keeps every integer without a sign as unsigned.
      const auto number = std::int64_t(element);
      if (number >= 0) return Json(static_cast<std::uint64_t>(number));
      return Json(number);
    }
    case Type::UINT64: return Json(std::uint64_t(element));
    case Type::DOUBLE: return Json(double(element));
    case Type::BOOL: return Json(bool(element));
    case Type::NULL_VALUE: return Json(nullptr);
  }
  return Json(nullptr);
}

}  // namespace

std::optional<Json> read_json_quickly(std::string_view text, std::size_t max_depth) {
  dom::parser parser;
  if (parser.allocate(text.size(), max_depth) != simdjson::SUCCESS) return std::nullopt;
  const simdjson::padded_string padded(text);
  const auto parsed = parser.parse(padded);
  if (parsed.error() != simdjson::SUCCESS) return std::nullopt;
  return value_of(parsed.value_unsafe());
}

Json parse_json(std::string_view text) {
  if (auto value = read_json_quickly(text)) return std::move(*value);
  return Json::parse(text);
}

}  // namespace tv
