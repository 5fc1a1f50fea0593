/*
 * Computes a 64-bit digest over bytes that may arrive in pieces. Input is gathered into
 * little-endian 8-byte words, each mixed into four state words; up to seven leftover bytes wait in
 * the tail for the next update or for the finish. Finishing changes the state, so a second call
 * would give another value.
 */
#include "core/base/siphash.h"

#include <bit>

namespace tv {

namespace {

void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) {
  v3_ ^= m;
  round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::update(std::string_view bytes) {
  length_ += bytes.size();
  std::size_t i = 0;
  // Fill a pending partial word first, then take whole words, then keep the rest.
  while (tail_size_ != 0 && i < bytes.size()) {
    // With three bytes pending, the next one lands at bit 24, just where the whole-word loop would
    // put it.
    tail_ |= std::uint64_t{static_cast<unsigned char>(bytes[i++])} << (8 * tail_size_);
    if (++tail_size_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_size_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t m = 0;
    for (std::size_t b = 0; b < 8; ++b) m |= std::uint64_t{static_cast<unsigned char>(bytes[i + b])} << (8 * b);
    compress(m);
  }
  for (; i < bytes.size(); ++i) {
    tail_ |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * tail_size_++);
  }
}

std::uint64_t SipHasher13::finish() {
  // The tail fills at most the low 56 bits, so the top byte is free for the length modulo 256.
  compress(tail_ | (length_ << 56));
  v2_ ^= 0xff;
  for (int i = 0; i < 3; ++i) round(v0_, v1_, v2_, v3_);
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

std::uint64_t siphash13(std::string_view bytes) {
  SipHasher13 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

}  // namespace tv
