#include "core/strict_json.h"

#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace tv {

namespace {

// Thrown from the parser's callback to stop at the first fault.
struct Refusal {
  std::string message;
};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> parse_json_strict(std::string_view text) {
  using json = nlohmann::ordered_json;
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("the text begins with a byte-order mark");
  // The keys seen so far in each open container (arrays get an empty set, so that the innermost
  // set is always that of the object a key belongs to).
  std::vector<std::unordered_set<std::string>> open;
  const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        open.emplace_back();
        if (open.size() > static_cast<std::size_t>(max_json_depth)) {
          throw Refusal{fmt::format("the value nests deeper than {} levels", max_json_depth)};
        }
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: open.pop_back(); break;
      case json::parse_event_t::key:
        if (!open.back().insert(parsed.get<std::string>()).second) {
          throw Refusal{fmt::format("duplicate key \"{}\"", parsed.get<std::string>())};
        }
        break;
      case json::parse_event_t::value: break;
    }
    return true;
  };
  try {
    return json::parse(text, check, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Refusal& refusal) {
    return std::unexpected(refusal.message);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace tv
