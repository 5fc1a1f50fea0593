/*
 * Decodes minisign keys and signatures from text and checks them against data. The Base64 entry
 * points undo one outer layer and pass the text to the file parsers, which pick lines, decode them
 * and copy fixed byte ranges into the structs. verify then compares key ids, checks the signature
 * over the data and last the signature over the trusted comment. A parsed comment is unproven
 * until verify returns it, so signed_version belongs after verify.
 */
#include "app/framework/minisign.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>

namespace tvfw::minisign {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

void ensure_sodium() {
  static std::once_flag once;
  // sodium_init only fails when the system has no randomness, which verification never uses.
  std::call_once(once, [] { [[maybe_unused]] const int ready = sodium_init(); });
}

// Strict decoding: no characters are skipped, and decoding must stop exactly at the end of the
// text, so a stray blank or trailing letter gives nullopt. Empty text gives an empty vector, which
// callers catch by its size.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  ensure_sodium();
  // Four characters hold three bytes, and the extra 3 covers a short last group: 56 characters get
  // 45 bytes of room for the 42 of a key.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Makes files with CRLF line ends parse like those with LF.
std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// The views point into `text`, which must outlive them. Blank lines inside are kept and those at
// the end dropped: "a\n\nb\n\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(trim_line_end(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  std::string text;
  // Walks from the last byte to the first: 01 02 03 04 05 06 07 08 becomes 0807060504030201.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) text += fmt::format("{:02X}", *it);
  return text;
}

Result<PublicKey> parse_public_key_file(std::string_view text) {
  std::string_view key_line;
  // The last line without the comment prefix wins. With no such line, key_line stays empty,
  // decodes to zero bytes and fails the size test below.
  for (const auto line : lines_of(text)) {
    if (!line.starts_with(untrusted_prefix)) key_line = line;
  }
  const auto bytes = from_base64(key_line);
  // 42 bytes are the 2 letters "Ed", 8 of key id and 32 of key. The size is tested first because
  // the indexing and the copies below rely on it.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return std::unexpected("The public key is not a minisign public key.");
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<PublicKey> parse_public_key(std::string_view base64) {
  const auto text = from_base64(base64);
  if (!text) return std::unexpected("The public key is not Base64 text.");
  // The temporary text lives until the parser returns, and the parsed key holds copies, not views
  // into it.
  return parse_public_key_file(as_text(*text));
}

Result<Signature> parse_signature_file(std::string_view text) {
  const auto lines = lines_of(text);
  // The count is tested before the lines are indexed. The trusted prefix ends in a space that
  // trim_line_end cuts from a bare "trusted comment: ", so an empty trusted comment is refused.
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return std::unexpected("The signature is not a minisign signature.");
  }
  const auto main = from_base64(lines[1]);
  // 74 bytes are 2 letters, 8 of key id and 64 of signature. The second letter picks the mode
  // verify uses.
  if (!main || main->size() != 74 || (*main)[0] != 'E' || ((*main)[1] != 'd' && (*main)[1] != 'D')) {
    return std::unexpected("The signature line cannot be decoded.");
  }
  const auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("The global signature cannot be decoded.");
  Signature signature;
  signature.prehashed = (*main)[1] == 'D';
  std::memcpy(signature.key_id.data(), main->data() + 2, 8);
  std::memcpy(signature.signature.data(), main->data() + 10, 64);
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

Result<Signature> parse_signature(std::string_view base64) {
  const auto text = from_base64(base64);
  if (!text) return std::unexpected("The signature is not Base64 text.");
  return parse_signature_file(as_text(*text));
}

Result<std::string> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
  ensure_sodium();
  // The id only gives a clearer message early; a matching id proves nothing, as the signatures
  // below still have to verify.
  if (signature.key_id != key.key_id) {
    return std::unexpected(fmt::format("The signature was made with the key {}, not with the release key {}.",
                                       key_id_text(signature.key_id), key_id_text(key.key_id)));
  }
  int checked = -1;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    // The output size of 64 bytes and the absent key are part of what was signed; another size
    // would give a different hash and no match.
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return std::unexpected("The signature does not verify.");
  // The second signature covers the 64 signature bytes followed by the comment without its prefix.
  // That ties the comment to this signature, so one taken from another release does not verify.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return std::unexpected("The signature of the trusted comment does not verify.");
  }
  return signature.trusted_comment;
}

// The first field with a value wins: "timestamp:1\tversion:2.3.0" gives "2.3.0". A bare "version:"
// is passed over and the search goes on.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view field = "version:";
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    const auto end = trusted_comment.find_first_of(" \t", at);
    // Two separators in a row yield an empty word, which matches nothing.
    const auto word = trusted_comment.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (word.starts_with(field) && word.size() > field.size()) return std::string(word.substr(field.size()));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace tvfw::minisign
