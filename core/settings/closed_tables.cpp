/*
 * Keeps the table states of closed files in one JSON object keyed by path, storing a state when a
 * tab closes and handing it back when the file opens again. Closing removes older spellings of the
 * path, appends the new entry and then prunes; opening uses the same removal and unwraps the
 * tables of the entry it gets. Taking and pruning rank entries through one stamp reader, so an
 * unreadable stamp counts as oldest in both. The caller owns the object, and nothing here keeps
 * state between calls.
 */
#include "core/settings/closed_tables.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/base/paths.h"

namespace tv {

namespace {

// The `tables` member of an entry or view state when it is an object with an entry; else none.
const Json* non_empty_tables(const Json& holder) {
  // The pointer returned leads into `holder`, so it is good only while that value lives unchanged.
  if (!holder.is_object()) return nullptr;
  const auto tables = holder.find("tables");
  if (tables == holder.end() || !tables->is_object() || tables->empty()) return nullptr;
  return &*tables;
}

void drop_if_empty(std::optional<Json>& closed_tables) {
  if (closed_tables && closed_tables->is_object() && closed_tables->empty()) closed_tables.reset();
}

}  // namespace

std::uint64_t closed_stamp(const Json& entry) {
  if (!entry.is_object()) return 0;
  const auto found = entry.find("closed");
  if (found == entry.end()) return 0;
  // Unsigned goes first so that values above the signed maximum are read whole; the next branch
  // takes non-negative numbers stored as signed, such as one assigned from an `int`.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return 0;
}

std::optional<Json> take_closed_table(Json& closed_tables, std::string_view path) {
  if (!closed_tables.is_object()) return std::nullopt;
  const std::string wanted = path_key(path);
  std::optional<Json> newest;
  std::uint64_t newest_stamp = 0;
  std::vector<std::string> matching;
  for (auto& [key, value] : closed_tables.items()) {
    if (path_key(key) != wanted) continue;
    // Matches are only noted here, because erasing inside the loop would disturb the iteration.
    matching.push_back(key);
    const std::uint64_t stamp = closed_stamp(value);
    // With `>=`, a second match stamped 7 replaces a first one stamped 7.
    if (!newest || stamp >= newest_stamp) {
      newest = value;
      newest_stamp = stamp;
    }
  }
  for (const std::string& key : matching) closed_tables.erase(key);
  return newest;
}

void prune_closed_tables(Json& closed_tables) {
  if (!closed_tables.is_object() || closed_tables.size() <= closed_tables_limit) return;
  std::vector<std::pair<std::string, Json>> entries;
  entries.reserve(closed_tables.size());
  for (auto& [key, value] : closed_tables.items()) entries.emplace_back(key, std::move(value));
  std::vector<std::uint64_t> stamps;
  stamps.reserve(entries.size());
  for (const auto& entry : entries) stamps.push_back(closed_stamp(entry.second));
  std::vector<bool> removed(entries.size(), false);
  // One pass per surplus entry: 102 entries give two passes, each marking one.
  for (std::size_t left = entries.size(); left > closed_tables_limit; --left) {
    std::optional<std::size_t> oldest;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The strict `<` keeps the first of equal stamps as the candidate.
      if (!removed[i] && (!oldest || stamps[i] < stamps[*oldest])) oldest = i;
    }
    removed[*oldest] = true;
  }
  Json pruned = Json::object();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!removed[i]) pruned[entries[i].first] = std::move(entries[i].second);
  }
  closed_tables = std::move(pruned);
}

std::uint64_t closed_stamp_now() {
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_1970).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void remember_closed_tables(std::optional<Json>& closed_tables, std::string_view path,
                            const std::optional<Json>& view_state, std::uint64_t stamp) {
  if (!closed_tables || !closed_tables->is_object()) closed_tables = Json::object();
  // `tables` points into `view_state`, so taking out the old entry leaves it intact. Removing
  // first also puts the new entry last instead of in the old one's place.
  if (const Json* tables = view_state ? non_empty_tables(*view_state) : nullptr) {
    (void)take_closed_table(*closed_tables, path);
    Json entry = Json::object();
    entry["tables"] = *tables;
    entry["closed"] = stamp;
    (*closed_tables)[std::string(path)] = std::move(entry);
    prune_closed_tables(*closed_tables);
  }
  drop_if_empty(closed_tables);
}

std::optional<Json> take_closed_view_state(std::optional<Json>& closed_tables, std::string_view path) {
  if (!closed_tables) return std::nullopt;
  const std::optional<Json> taken = take_closed_table(*closed_tables, path);
  // This runs before the tables are looked at, so an entry without usable tables is used up too.
  drop_if_empty(closed_tables);
  const Json* tables = taken ? non_empty_tables(*taken) : nullptr;
  if (!tables) return std::nullopt;
  Json view_state = Json::object();
  view_state["tables"] = *tables;
  return view_state;
}

}  // namespace tv
