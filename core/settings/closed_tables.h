#pragma once
// The remembered table states of closed files (the settings' `closedTables`: file path to an
// entry with its `tables` and the time it was `closed`), and the limit that keeps the object
// from growing without end.

#include <cstddef>
#include <cstdint>

#include "core/base/strict_json.h"

namespace tv {

inline constexpr std::size_t closed_tables_limit = 100;

// The entry's `closed` when the entry is an object and that member is a non-negative integer;
// 0 for anything else.
[[nodiscard]] std::uint64_t closed_stamp(const Json& entry);

// While the object holds more than the limit, removes the entry with the smallest stamp (the
// first of equal ones) and moves the last entry into its place.
void prune_closed_tables(Json& closed_tables);

}  // namespace tv
