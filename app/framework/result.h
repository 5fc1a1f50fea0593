#pragma once
// The value types every part of the framework layer shares.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace tvfw {

using Json = nlohmann::ordered_json;

// A result or the framework's error text (what the caller logs or shows).
template <class T>
using Result = std::expected<T, std::string>;

}  // namespace tvfw
