#pragma once
// One HTTPS GET with libcurl: https only, on redirects too, with a size limit that holds for the
// announced length and for the bytes that actually come.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvfw {

struct FetchOptions {
  std::optional<std::string> accept;  // the Accept header
  std::uint64_t max_bytes = 0;        // a body longer than this is refused
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds total_timeout{60'000};  // from connecting until the body is complete
  long max_redirects = 5;
  // Certificates to trust in place of the system's (tests); the system's when none.
  std::optional<std::string> ca_file;
  // Each chunk's length and the total length when the server announced one.
  std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)> on_chunk;
};

struct FetchReply {
  long status = 0;
  std::vector<std::uint8_t> body;
};

struct FetchError {
  enum class Kind { Transport, TooLarge };
  Kind kind = Kind::Transport;
  std::string text;
};

// The reply of any status (the caller judges it), or why no reply came.
[[nodiscard]] std::expected<FetchReply, FetchError> https_get(const std::string& url, const FetchOptions& options);

}  // namespace tvfw
