#pragma once
// Web addresses as browsers read them (the WHATWG URL Standard), for the schemes that links in
// notes may use: http, https and file. Links are written by people, so the parser forgives what
// browsers forgive ("HTTP:\\Example.COM\a b" is "http://example.com/a%20b"), and refuses what
// browsers refuse (a bad host, a bad port). Other schemes are not parsed: the caller only needs
// to know that they are not these three.
//
// Hosts that are not plain ASCII go through IDNA (libidn2, non-transitional UTS #46 mapping).
// libidn2 applies the IDNA2008 rules, which are stricter than browsers in a few corners: labels
// that begin or end with a hyphen, and symbols such as emoji, are refused.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

enum class UrlError {
  invalid,             // the text is no URL at all
  unsupported_scheme,  // a URL, but of a scheme other than http, https or file
};

struct Url {
  std::string scheme;    // lower case
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  // The serialised host: a lower-case ASCII domain, an IPv4 address in dotted decimal or an
  // IPv6 address in brackets. Empty for a file URL on this machine ("file:///", "localhost").
  std::string host;
  std::optional<std::uint16_t> port;    // none for the scheme's default port
  std::vector<std::string> path;        // percent-encoded segments
  std::optional<std::string> query;     // percent-encoded, without "?"
  std::optional<std::string> fragment;  // percent-encoded, without "#"

  // The URL written back as text (the standard's serialisation).
  [[nodiscard]] std::string href() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// Parses an absolute URL (there is no base URL). Leading and trailing C0 controls and spaces
// are dropped, tabs and newlines anywhere are removed, as browsers do.
[[nodiscard]] std::expected<Url, UrlError> parse_url(std::string_view text);

// The bytes of `text` with every "%" and two hex digits replaced by the byte they stand for;
// a "%" without two hex digits stays as it is. The result may hold any byte, NUL included.
[[nodiscard]] std::string percent_decode(std::string_view text);

// The local path a file URL names: "/" and the path segments joined by "/", percent-decoded and
// read as UTF-8 (invalid sequences replaced). None for a URL of another scheme or host. The
// path may hold a NUL byte ("%00"): callers that pass it to the system must refuse that.
[[nodiscard]] std::optional<std::string> file_url_path(const Url& url);

// The same path as the bytes the escapes stand for, not read as UTF-8: where the path is to
// name a file, a replaced sequence could name another one.
[[nodiscard]] std::optional<std::string> file_url_bytes(const Url& url);

}  // namespace tv
