/*
 * Keeps a bit mask of the ranks each thread holds and checks every new rank against it before
 * recording it. The state is thread-local, so it needs no lock of its own.
 */
#include "core/base/ranked_lock.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <string>

#include "core/base/fatal.h"

namespace tv::ranked_lock_detail {
namespace {

constexpr unsigned max_rank = 31;

struct Held {
  std::uint32_t ranks = 0;  // bit r: a lock of rank r is held
  std::array<std::string_view, max_rank + 1> names{};
};

Held& held() {
  thread_local Held state;
  return state;
}

}  // namespace

void enter(unsigned rank, std::string_view name) {
  if (rank == 0 || rank > max_rank)
    fatal_error(fmt::format("the lock {} has the rank {}, outside 1 to 31", name, rank));
  auto& state = held();
  // For rank 3 the subtraction gives binary 111, and its complement keeps bit 3 and above: an
  // equal rank clashes too, while ranks 1 and 2 pass.
  const std::uint32_t same_or_later = ~((std::uint32_t{1} << rank) - 1);
  if (const auto clash = state.ranks & same_or_later) {
    const auto other = static_cast<unsigned>(std::countr_zero(clash));
    fatal_error(fmt::format("the lock {} is taken while the lock {} is held, against the lock order", name,
                            state.names[other]));
  }
  state.ranks |= std::uint32_t{1} << rank;
  state.names[rank] = name;
}

void leave(unsigned rank) {
  held().ranks &= ~(std::uint32_t{1} << rank);
}

}  // namespace tv::ranked_lock_detail
