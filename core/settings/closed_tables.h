#pragma once
// The remembered table states of closed files (the settings' `closedTables`: file path to an
// entry with its `tables` and the time it was `closed`), and the limit that keeps the object
// from growing without end.
//
// The entries' order is the order they were stored in: both tie rules read it (of equal stamps
// the first goes when pruning, the later one wins when taking), so it is kept as it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/base/strict_json.h"

namespace tv {

inline constexpr std::size_t closed_tables_limit = 100;

// The entry's `closed` when the entry is an object and that member is a non-negative integer;
// 0 for anything else.
[[nodiscard]] std::uint64_t closed_stamp(const Json& entry);

// Removes every entry whose key names the file `path` names (compared in NFC) and returns the
// one with the largest stamp, the later one of equal stamps; none when no key matched.
std::optional<Json> take_closed_table(Json& closed_tables, std::string_view path);

// While the object holds more than the limit, removes the entry with the smallest stamp (the
// first of equal ones); the others keep their order.
void prune_closed_tables(Json& closed_tables);

// The wall-clock time in milliseconds since 1970; 0 for a clock set before 1970.
[[nodiscard]] std::uint64_t closed_stamp_now();

// A file's tab closes with `view_state`: its non-empty `tables` replace any older entry of the
// file, stamped `stamp`, and the object is pruned. An object left empty is removed from the
// settings, so is one that was empty before.
void remember_closed_tables(std::optional<Json>& closed_tables, std::string_view path,
                            const std::optional<Json>& view_state, std::uint64_t stamp);

// A file opens in a new tab: its entry is taken out (used once) and its `tables`, when they are
// a non-empty object, come back as the view state {tables}. An object left empty is removed.
[[nodiscard]] std::optional<Json> take_closed_view_state(std::optional<Json>& closed_tables, std::string_view path);

}  // namespace tv
