#pragma once
// The hash behind the perfect-hash index of the embedded asset table. The build's generator
// computes the index with it and the program looks keys up with it, so both include this one
// definition: a difference of one bit between the two would turn every look-up into a miss.

#include <cstdint>
#include <string_view>

namespace tv::app::asset_hash {

// One hash computation gives the three values that the index needs: the bucket of the key and
// the two factors that the bucket's displacement pair combines into a slot.
struct Hashes {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

// The finaliser of splitmix64: spreads FNV's weak low bits over the whole word.
constexpr std::uint64_t mix(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr Hashes hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h = mix(h);
  const std::uint64_t second = mix(h ^ 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(second)};
}

constexpr std::uint32_t slot(const Hashes& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t slot_count) {
  const std::uint64_t value = std::uint64_t{d2} + std::uint64_t{h.f1} * d1 + h.f2;
  return static_cast<std::uint32_t>(value % slot_count);
}

}  // namespace tv::app::asset_hash
