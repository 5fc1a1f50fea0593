#include "app/asset_pack/asset_pack.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <fstream>
#include <numeric>
#include <system_error>
#include <thread>

#include <brotli/encode.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "app/config/asset_hash.h"

namespace tv::asset_pack {
namespace fs = std::filesystem;
namespace asset_hash = app::asset_hash;

namespace {

// Keys per bucket of the index: fewer buckets keep the displacement table small, more make a
// free set of slots easier to find; five finds one at once for a few hundred keys.
constexpr std::size_t kKeysPerBucket = 5;
// Seeds tried before giving up on an index (each try has a fresh set of hashes).
constexpr std::uint64_t kSeedTries = 10'000;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::optional<BuiltIndex> try_index(const std::vector<std::string>& keys, std::uint64_t seed) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const std::size_t bucket_count = (keys.size() + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<asset_hash::Hashes> hashes;
  hashes.reserve(keys.size());
  for (const auto& key : keys) hashes.push_back(asset_hash::hash(key, seed));

  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) buckets[hashes[i].bucket % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  constexpr std::uint32_t kFree = UINT32_MAX;
  BuiltIndex index{seed, std::vector<app::Displacement>(bucket_count, {0, 0}), std::vector<std::uint32_t>(n, kFree)};
  std::vector<std::uint64_t> tried(n, 0);  // the generation that last claimed a slot in a trial
  std::uint64_t generation = 0;
  std::vector<std::uint32_t> claimed;
  for (const std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++generation;
        claimed.clear();
        bool fits = true;
        for (const std::uint32_t key : members) {
          const std::uint32_t s = asset_hash::slot(hashes[key], d1, d2, n);
          if (index.slots[s] != kFree || tried[s] == generation) {
            fits = false;
            break;
          }
          tried[s] = generation;
          claimed.push_back(s);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < members.size(); ++i) index.slots[claimed[i]] = members[i];
        index.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return index;
}

// Compresses every file on all cores: the highest brotli quality is slow, and the page has a
// few megabytes of it.
std::vector<std::string> compress_all(const std::vector<SourceFile>& files) {
  std::vector<std::string> stored(files.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<std::jthread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++) stored[i] = compress(files[i].plain);
    });
  }
  pool.clear();  // joins
  return stored;
}

std::string index_source(std::string_view name, const BuiltIndex& index) {
  std::string out = fmt::format("constexpr tv::app::Displacement {}_displacements[] = {{", name);
  for (std::size_t i = 0; i < index.displacements.size(); ++i) {
    out +=
        fmt::format("{}{{{}, {}}}", i % 8 == 0 ? "\n    " : " ", index.displacements[i].d1, index.displacements[i].d2);
    out += ',';
  }
  out += fmt::format("\n}};\nconstexpr std::uint32_t {}_slots[] = {{", name);
  for (std::size_t i = 0; i < index.slots.size(); ++i)
    out += fmt::format("{}{},", i % 16 == 0 ? "\n    " : " ", index.slots[i]);
  out += "\n};\n";
  return out;
}

std::string index_value(std::string_view name, const std::optional<BuiltIndex>& index) {
  if (!index) return "{}";
  return fmt::format("{{{}ULL, {}_displacements, {}_slots}}", index->seed, name, name);
}

}  // namespace

std::expected<std::string, std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::unexpected(fmt::format("cannot open {}", path.string()));
  const auto size = in.tellg();
  if (size < 0) return std::unexpected(fmt::format("cannot read {}", path.string()));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
  return bytes;
}

std::expected<std::vector<SourceFile>, std::string> collect_files(const fs::path& dist) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) return std::unexpected(fmt::format("{} is not a folder", dist.string()));
  std::vector<SourceFile> files;
  fs::recursive_directory_iterator it(dist, ec);
  if (ec) return std::unexpected(fmt::format("cannot list {}: {}", dist.string(), ec.message()));
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(fmt::format("cannot list {}: {}", dist.string(), ec.message()));
    if (!it->is_regular_file(ec)) continue;
    auto plain = read_file(it->path());
    if (!plain) return std::unexpected(plain.error());
    files.push_back({"/" + it->path().lexically_relative(dist).generic_string(), std::move(*plain)});
  }
  if (ec) return std::unexpected(fmt::format("cannot list {}: {}", dist.string(), ec.message()));
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

std::string compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) {
    // Only a buffer smaller than the encoder's own bound fails; that bound is what we gave it.
    std::fputs("tessaravine_asset_pack: the brotli encoder refused its input\n", stderr);
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string script_hash(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32) {
    std::fputs("tessaravine_asset_pack: SHA-256 is not available\n", stderr);
    std::exit(1);
  }
  std::array<unsigned char, 4 * ((32 + 2) / 3) + 1> base64{};
  const int written = EVP_EncodeBlock(base64.data(), digest.data(), 32);
  return fmt::format("'sha256-{}'",
                     std::string_view(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(written)));
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  const std::string folded = lower(html);
  std::size_t pos = 0;
  while (pos < folded.size()) {
    const std::size_t comment = folded.find("<!--", pos);
    const std::size_t open = folded.find("<script", pos);
    if (open == std::string::npos) break;
    if (comment != std::string::npos && comment < open) {
      const std::size_t close = folded.find("-->", comment + 4);
      if (close == std::string::npos) break;
      pos = close + 3;
      continue;
    }
    std::size_t at = open + 7;
    if (at < folded.size() && !is_space(folded[at]) && folded[at] != '>' && folded[at] != '/') {
      pos = at;  // another element whose name begins with "script"
      continue;
    }
    bool has_src = false;
    while (at < folded.size() && folded[at] != '>') {
      if (is_space(folded[at]) || folded[at] == '/') {
        ++at;
        continue;
      }
      const std::size_t name_start = at;
      while (at < folded.size() && !is_space(folded[at]) && folded[at] != '=' && folded[at] != '>' && folded[at] != '/')
        ++at;
      if (folded.substr(name_start, at - name_start) == "src") has_src = true;
      while (at < folded.size() && is_space(folded[at])) ++at;
      if (at < folded.size() && folded[at] == '=') {
        ++at;
        while (at < folded.size() && is_space(folded[at])) ++at;
        if (at < folded.size() && (folded[at] == '"' || folded[at] == '\'')) {
          const std::size_t quote_end = folded.find(folded[at], at + 1);
          at = quote_end == std::string::npos ? folded.size() : quote_end + 1;
        } else {
          while (at < folded.size() && !is_space(folded[at]) && folded[at] != '>') ++at;
        }
      }
    }
    if (at >= folded.size()) break;
    const std::size_t body = at + 1;
    const std::size_t end = folded.find("</script", body);
    if (end == std::string::npos) break;
    if (!has_src) scripts.emplace_back(html.substr(body, end - body));
    pos = end + 8;
  }
  return scripts;
}

std::optional<BuiltIndex> build_index(const std::vector<std::string>& keys) {
  if (keys.empty()) return std::nullopt;
  for (std::uint64_t seed = 0; seed < kSeedTries; ++seed) {
    if (auto index = try_index(keys, asset_hash::mix(seed + 1))) return index;
  }
  return std::nullopt;
}

std::string string_literal(std::string_view bytes) {
  // Octal escapes of exactly three digits: unlike hexadecimal ones they cannot swallow the
  // character that follows. '?' is escaped so that no run of them reads as a trigraph.
  constexpr std::size_t kBytesPerLine = 64;
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && i % kBytesPerLine == 0) out += "\"\n    \"";
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\{:03o}", c);
    }
  }
  out += '"';
  return out;
}

std::expected<std::string, std::string> table_source(const std::vector<SourceFile>& files, std::string_view function) {
  std::vector<std::string> keys;
  for (const auto& file : files) keys.push_back(file.key);
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return std::unexpected("two files have the same key");
  if (!std::binary_search(keys.begin(), keys.end(), "/index.html")) {
    return std::unexpected("the page's build output has no index.html");
  }
  const auto index = build_index(keys);
  if (!index) return std::unexpected("no perfect-hash index fits these keys");

  std::vector<std::string> page_keys;
  std::vector<std::vector<std::string>> page_hashes;
  std::vector<std::string> script_hashes;
  for (const auto& file : files) {
    if (file.key.ends_with(".js")) script_hashes.push_back(script_hash(file.plain));
    if (file.key.ends_with(".html")) {
      page_keys.push_back(file.key);
      page_hashes.emplace_back();
      for (const auto& script : inline_scripts(file.plain)) page_hashes.back().push_back(script_hash(script));
    }
  }
  const auto page_index = build_index(page_keys);
  if (!page_index) return std::unexpected("no perfect-hash index fits the pages' keys");
  const auto stored = compress_all(files);

  std::string out =
      "// Generated by tessaravine_asset_pack from the page's build output. Do not edit.\n"
      "#include <cstdint>\n#include <string_view>\n\n#include \"app/config/asset_data.h\"\n\n"
      "namespace {\n\nusing namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += fmt::format("// {}: {} bytes, stored in {}\nconstexpr std::string_view stored_{} = {}sv;\n\n", files[i].key,
                       files[i].plain.size(), stored[i].size(), i, string_literal(stored[i]));
  }
  out += "constexpr tv::app::AssetEntry entries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += fmt::format("    {{{}sv, stored_{}}},\n", string_literal(files[i].key), i);
  }
  out += "};\n\n" + index_source("entry", *index) + "\n";
  if (!script_hashes.empty()) {
    out += "constexpr std::string_view script_hashes[] = {\n";
    for (const auto& hash : script_hashes) out += fmt::format("    {}sv,\n", string_literal(hash));
    out += "};\n\n";
  }
  for (std::size_t p = 0; p < page_keys.size(); ++p) {
    if (page_hashes[p].empty()) continue;
    out += fmt::format("constexpr std::string_view page_{}_hashes[] = {{\n", p);
    for (const auto& hash : page_hashes[p]) out += fmt::format("    {}sv,\n", string_literal(hash));
    out += "};\n";
  }
  out += "constexpr tv::app::PageHashes pages[] = {\n";
  for (std::size_t p = 0; p < page_keys.size(); ++p) {
    out += fmt::format("    {{{}sv, {}}},\n", string_literal(page_keys[p]),
                       page_hashes[p].empty() ? std::string("{}") : fmt::format("page_{}_hashes", p));
  }
  out += "};\n\n" + index_source("page", *page_index) + "\n";
  out += fmt::format(
      "constexpr tv::app::AssetTableData table{{entries, {}, {}, pages, {}}};\n\n}}  // namespace\n\n"
      "namespace tv::app {{\n\nconst AssetTableData& {}() {{ return table; }}\n\n}}  // namespace tv::app\n",
      index_value("entry", index), script_hashes.empty() ? "{}" : "script_hashes", index_value("page", page_index),
      function);
  return out;
}

}  // namespace tv::asset_pack
