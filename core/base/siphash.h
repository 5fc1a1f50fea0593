#pragma once
// SipHash-1-3 (one compression and three finalisation rounds), 64-bit output, fed in pieces:
// the digest over a text given in several parts equals the digest over the whole text. Used
// for content digests, not against attackers (a fixed key is fine there).

#include <cstdint>
#include <string_view>

namespace tv {

class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void update(std::string_view bytes);
  // The digest of everything given so far; the hasher may not be fed afterwards.
  [[nodiscard]] std::uint64_t finish();

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;     // bytes not yet making a whole word, little-endian
  std::size_t tail_size_ = 0;  // how many
  std::uint64_t length_ = 0;   // bytes given so far
};

// The digest of a whole text with the all-zero key.
[[nodiscard]] std::uint64_t siphash13(std::string_view bytes);

}  // namespace tv
