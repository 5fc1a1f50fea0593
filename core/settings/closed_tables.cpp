#include "core/settings/closed_tables.h"

#include <string>
#include <utility>
#include <vector>

namespace tv {

std::uint64_t closed_stamp(const Json& entry) {
  if (!entry.is_object()) return 0;
  const auto found = entry.find("closed");
  if (found == entry.end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return 0;
}

void prune_closed_tables(Json& closed_tables) {
  if (!closed_tables.is_object() || closed_tables.size() <= closed_tables_limit) return;
  std::vector<std::pair<std::string, Json>> entries;
  entries.reserve(closed_tables.size());
  for (auto& [key, value] : closed_tables.items()) entries.emplace_back(key, std::move(value));
  std::vector<std::uint64_t> stamps;
  stamps.reserve(entries.size());
  for (const auto& entry : entries) stamps.push_back(closed_stamp(entry.second));
  while (entries.size() > closed_tables_limit) {
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (stamps[i] < stamps[oldest]) oldest = i;
    }
    // The last entry takes the removed one's place (a swap-remove): the order of closed tables
    // carries no meaning, and the rest need not move.
    if (oldest + 1 != entries.size()) {
      entries[oldest] = std::move(entries.back());
      stamps[oldest] = stamps.back();
    }
    entries.pop_back();
    stamps.pop_back();
  }
  Json pruned = Json::object();
  for (auto& [key, value] : entries) pruned[key] = std::move(value);
  closed_tables = std::move(pruned);
}

}  // namespace tv
