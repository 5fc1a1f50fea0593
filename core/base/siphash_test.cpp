/*
 * Checks the digest against fixed reference values, then checks that cutting the input into pieces
 * does not change it.
 */
#include "core/base/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

std::string counting_bytes(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 256);
  return out;
}

// Reference digests of SipHash-1-3 with the all-zero key from an independent implementation.
TEST(SipHash13, MatchesReferenceDigests) {
  struct Case {
    std::string bytes;
    std::uint64_t digest;
  };
  // The 64-byte case leaves no tail, so its last word holds the length alone; 76800 is 300 times
  // 256, so there the length byte is 0.
  const std::vector<Case> cases{
      {"a", 0x407448d2b89b1813ULL},
      {"hello world", 0xb1b1f2e707e4ac8aULL},
      {counting_bytes(64), 0x75e05fd5bbc870c6ULL},
      {counting_bytes(76800), 0xce4a4c1189ea1253ULL},
  };
  for (const auto& c : cases) EXPECT_EQ(siphash13(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

TEST(SipHash13, GivesTheSameDigestWhenFedInPieces) {
  const std::string text = counting_bytes(1000);
  const std::uint64_t whole = siphash13(text);
  // Sizes below, at and above the 8-byte word make words straddle calls; 999 leaves a single byte
  // for the second call.
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
    SipHasher13 hasher;
    for (std::size_t i = 0; i < text.size(); i += piece) hasher.update(std::string_view(text).substr(i, piece));
    EXPECT_EQ(hasher.finish(), whole) << "pieces of " << piece;
  }
  SipHasher13 empty_parts;
  empty_parts.update("");
  empty_parts.update(text);
  empty_parts.update("");
  EXPECT_EQ(empty_parts.finish(), whole);
}

}  // namespace
}  // namespace tv
