/*
 * Turns what a user hands to a command into the values it works with. Input text comes from a
 * descriptor or a named file, is read raw up to a byte cap, and only then is cleaned up as a
 * whole, so the cap counts the bytes as they arrive and not the repaired text. A setting key and
 * its value become a small JSON object, the type of the value chosen from the key and from how the
 * value is spelled. Problems come back as error values for the caller to report.
 */
#include "tvine/commands/input_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "core/base/os_error.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "tvine/link/link_calls.h"

namespace tv::cli {

namespace {

// At most one byte past the cap, so that a longer input is seen without reading it all (an
// endless /dev/zero included).
IoResult<std::string> read_capped(int fd, bool& too_long) {
  std::string bytes;
  std::vector<char> buffer(1 << 16);
  too_long = false;
  for (;;) {
    // Starts at 52428801 and is at least 1 at this point, because the loop returns as soon as the
    // size passes the cap. With a room of 0, read would return 0 and the input would look
    // finished.
    const std::size_t room = max_input_bytes + 1 - bytes.size();
    const ssize_t got = sys::retry_on_eintr([&] { return ::read(fd, buffer.data(), std::min(room, buffer.size())); });
    if (got < 0) return std::unexpected(IoError::last());
    if (got == 0) return bytes;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
    if (bytes.size() > max_input_bytes) {
      too_long = true;
      return bytes;
    }
  }
}

std::string normalise(std::string_view bytes) {
  std::string text = utf8_lossy(bytes);
  std::string_view view = text;
  // Looked for after the repair, and only once: a second mark behind the first stays in the text.
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  std::string out;
  out.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (view[i] != '\r') {
      out.push_back(view[i]);
      continue;
    }
    out.push_back('\n');
    // Skips the LF of a CR LF pair, so "a\r\nb" gets one line feed, while "\r\r\n" gets two.
    if (i + 1 < view.size() && view[i + 1] == '\n') ++i;
  }
  return out;
}

CliError too_long_error(std::string_view label) {
  std::string sentence(label);
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
  return failure(fmt::format("{} is longer than 50 MiB.", sentence));
}

}  // namespace

std::expected<std::string, CliError> read_input_text(const std::optional<std::string>& path, std::string_view label,
                                                     int input_fd) {
  bool too_long = false;
  if (!path || *path == "-") {
    // A read from a terminal would wait for someone to type. isatty also returns 0 for a bad
    // descriptor, whose error then comes from the read.
    if (::isatty(input_fd) == 1) {
      return std::unexpected(usage_error(fmt::format("Give {} in a file (--file <path>) or on stdin.", label)));
    }
    auto bytes = read_capped(input_fd, too_long);
    if (!bytes) return std::unexpected(failure(format_os_error(bytes.error())));
    if (too_long) return std::unexpected(too_long_error(label));
    return normalise(*bytes);
  }
  auto absolute = absolute_path(*path);
  if (!absolute) return std::unexpected(absolute.error());
  auto fd = sys::open(*absolute, O_RDONLY | O_CLOEXEC);
  // A failed open and a failed read meet in `bytes`, so both are reported with the absolute path
  // in front.
  IoResult<std::string> bytes = fd ? read_capped(fd->get(), too_long) : std::unexpected(fd.error());
  if (!bytes) return std::unexpected(failure(fmt::format("{}: {}", *absolute, format_os_error(bytes.error()))));
  if (too_long) return std::unexpected(too_long_error(label));
  return normalise(*bytes);
}

std::expected<Json, CliError> parse_setting_assignment(std::string_view key, std::string_view value) {
  std::vector<std::string_view> parts;
  // Empty pieces are kept: "a." splits into "a" and "". An empty key gives one empty piece, which
  // the piece count alone would let through.
  for (std::size_t start = 0;;) {
    const std::size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (key.empty() || parts.size() > 2) {
    return std::unexpected(
        usage_error(fmt::format("Unknown setting key {}. Use a key such as zoom, colors.links, or keymap.save.", key)));
  }

  Json converted;
  const std::string lower = simple_lowercase(value);
  // Only the last piece decides, so a bare `words` makes a list too. This must come before the
  // on/off tests, or the word "off" in a list would turn into false.
  if (parts.back() == "languages" || parts.back() == "words") {
    converted = Json::array();
    for (std::size_t start = 0;;) {
      const std::size_t comma = value.find(',', start);
      const auto piece = trim(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (!piece.empty()) converted.push_back(std::string(piece));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else if (key == "flashSeconds" && (lower == "off" || lower == "false")) {
    // Zero is the number for off with this key; for other keys off becomes false.
    converted = 0;
  } else if (lower == "on" || lower == "true") {
    converted = true;
  } else if (lower == "off" || lower == "false") {
    converted = false;
  } else if (lower == "null") {
    converted = nullptr;
  } else if (auto number = parse_number(value); number && std::isfinite(*number)) {
    // Stored as a double, so "3" dumps as 3.0. Infinity and NaN have no form in JSON and stay
    // text.
    converted = *number;
  } else {
    // Takes the value as typed, not the lowercase copy, so "Blue" keeps its capital.
    converted = std::string(value);
  }

  Json settings = Json::object();
  if (parts.size() == 1) {
    settings[std::string(parts[0])] = std::move(converted);
  } else {
    Json inner = Json::object();
    inner[std::string(parts[1])] = std::move(converted);
    settings[std::string(parts[0])] = std::move(inner);
  }
  return settings;
}

}  // namespace tv::cli
