#include "app/config/asset_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include <brotli/decode.h>

namespace tv::app {
namespace {

// Fixed working buffers of the decompressor: the output grows the answer in steps of this size.
constexpr std::size_t kChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The plain bytes of one stored stream, or nothing when the stream is damaged, cut short or
// followed by bytes that belong to no stream: a table entry is exactly one complete stream.
std::optional<std::string> decompress(std::string_view stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::bad_alloc();  // the decoder allocates nothing else before it runs
  std::string plain;
  plain.reserve(stored.size());
  std::array<std::uint8_t, kChunk> out{};
  const auto* next = reinterpret_cast<const std::uint8_t*>(stored.data());
  std::size_t left = stored.size();
  for (;;) {
    std::size_t in_room = std::min(left, kChunk);
    const std::uint8_t* in = next;
    std::size_t out_room = out.size();
    std::uint8_t* out_next = out.data();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &in_room, &in, &out_room, &out_next, nullptr);
    left -= static_cast<std::size_t>(in - next);
    next = in;
    plain.append(reinterpret_cast<const char*>(out.data()), out.size() - out_room);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (left != 0) return std::nullopt;  // bytes after the stream: not an entry we wrote
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (left == 0) return std::nullopt;  // the stream was cut short
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const auto entries = data_->entries;
  const auto found =
      perfect_hash_find(data_->index, entries.size(), key, [&](std::size_t i) { return entries[i].key; });
  if (!found) return std::nullopt;
  return decompress(entries[*found].stored);
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view key) const {
  std::vector<std::string> hashes(data_->script_hashes.begin(), data_->script_hashes.end());
  const auto pages = data_->pages;
  if (const auto page =
          perfect_hash_find(data_->page_index, pages.size(), key, [&](std::size_t i) { return pages[i].key; })) {
    hashes.insert(hashes.end(), pages[*page].hashes.begin(), pages[*page].hashes.end());
  }
  return hashes;
}

}  // namespace tv::app
