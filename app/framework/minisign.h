#pragma once
// Minisign signatures checked with libsodium: the release key's id, the signature over the
// bytes ("Ed", or "ED" over their BLAKE2b-512 hash) and the global signature over the trusted
// comment, which carries the signed version.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/framework/result.h"

namespace tvfw::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the bytes' BLAKE2b-512 hash
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key as a key file holds it: its comment line (optional) and its Base64 key line.
[[nodiscard]] Result<PublicKey> parse_public_key_file(std::string_view text);
// The key as the configuration carries it: the key file's text in Base64.
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view base64);

// The signature file's four lines: untrusted comment, signature, trusted comment, global
// signature.
[[nodiscard]] Result<Signature> parse_signature_file(std::string_view text);
// The signature as release manifests carry it: the signature file's text in Base64.
[[nodiscard]] Result<Signature> parse_signature(std::string_view base64);

// The trusted comment when the key id matches and both signatures verify.
[[nodiscard]] Result<std::string> verify(const PublicKey& key, const Signature& signature,
                                         std::span<const std::uint8_t> data);

// The value of the trusted comment's field "version:<v>" (fields are separated by tabs or
// spaces); none when it has no such field.
[[nodiscard]] std::optional<std::string> signed_version(std::string_view trusted_comment);

// The key id as minisign shows it: 16 upper-case hexadecimal digits, last byte first.
[[nodiscard]] std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace tvfw::minisign
