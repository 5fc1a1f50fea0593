/*
 * Holds the built-in configuration to fixed expectations: the policy text, the shape of the plugin
 * settings, and the tie between update address and signing key. The last test decodes the public
 * key in two layers, the key file and then its key line. It compares the id found inside with the
 * folder in the address.
 */
#include "app/config/app_config.h"

#include <algorithm>
#include <array>
#include <regex>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

// EVP_DecodeBlock counts padding as zero bytes, so each '=' at the end is subtracted: 152
// characters with one '=' give 114 - 1 = 113 bytes. Malformed input gives an empty string.
std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  out.resize(static_cast<std::size_t>(n) - static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '=')));
  return out;
}

TEST(AppConfig, ThePolicyIsExactlyTheSevenDirectives) {
  EXPECT_EQ(tv::app::content_security_policy(),
            "default-src 'self' ipc: http://ipc.localhost; "
            "img-src 'self' tessaravinefile: https://tessaravinefile.localhost https: data: blob:; "
            "media-src 'self' tessaravinefile: https://tessaravinefile.localhost; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; "
            "script-src 'self'; "
            "connect-src ipc: http://ipc.localhost");
}

TEST(AppConfig, TheUpdaterIsTheOnlyPluginWithSettings) {
  const auto settings = tv::app::plugin_settings();
  ASSERT_EQ(settings.size(), 1u);
  const auto& updater = settings.at("updater");
  // ordered_json keeps insertion order, so the order of the keys is checked too.
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "requireSignedVersion"}));
  EXPECT_EQ(updater.at("requireSignedVersion"), true);
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
}

TEST(AppConfig, TheUpdateEndpointIsNamedAfterTheKeyThatSignsTheReleases) {
  const auto updater = tv::app::plugin_settings().at("updater");
  const std::string endpoint = updater.at("endpoints").at(0);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(endpoint, match, std::regex("https://[a-z0-9.-]+/([0-9A-F]{16})/latest\\.json")))
      << endpoint;
  const std::string key_id = match[1];

  const std::string pubkey = updater.at("pubkey");
  // 39 characters of comment, 16 of id, 56 of key and two newlines make 113 bytes, or 38 Base64
  // groups of four.
  EXPECT_EQ(pubkey.size(), 152u);
  const std::string file = base64_decode(pubkey);
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(file.substr(0, newline), "untrusted comment: minisign public key " + key_id);
  ASSERT_TRUE(file.ends_with('\n'));
  const std::string key = base64_decode(file.substr(newline + 1, file.size() - newline - 2));
  ASSERT_EQ(key.size(), 42u) << "signature algorithm, key id, Ed25519 key";
  EXPECT_EQ(key.substr(0, 2), "Ed");
  std::string id_hex;
  // The id fills bytes 2 to 9, lowest first, so 01 to 08 there reads "0807060504030201". Without
  // the cast, a byte from 0x80 up could print as a negative number.
  for (int i = 9; i >= 2; --i)
    id_hex += fmt::format("{:02X}", static_cast<unsigned char>(key[static_cast<std::size_t>(i)]));
  EXPECT_EQ(id_hex, key_id) << "the key id is stored little-endian";
}

}  // namespace
