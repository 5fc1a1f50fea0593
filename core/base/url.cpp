/*
 * Parses http, https and file URLs as browsers do, writes them back in normal form and turns file
 * URLs into paths. parse_url repairs the encoding, strips stray white space and hands the text to
 * parse_special, a state machine that fills a Url piece by piece. Hosts go through parse_host,
 * which ends in an IPv6 address, an IPv4 address or an ASCII domain. The parts are stored already
 * percent-encoded, so href only joins them, while file_url_bytes decodes the path again.
 */
#include "core/base/url.h"
#include "core/base/ascii.h"

#include <idn2.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "core/base/unicode.h"

namespace tv {

namespace {

// The parser works on the UTF-8 bytes: every character that has a meaning in a URL is ASCII,
// and every byte of a multi-byte character is percent-encoded wherever it is kept.

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The character must have passed is_hex; anything else gives a meaningless number.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The percent-encode sets of the standard. Every set holds the C0 controls and everything
// above U+007E; these masks add the printable ASCII characters of each.
enum class EncodeSet { fragment, special_query, path, userinfo };

// The percent sign is in none of the sets, so escapes already in the text are kept and not encoded
// twice.
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  const auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::fragment: return in(" \"<>`");
    case EncodeSet::special_query: return in(" \"#<>'");
    case EncodeSet::path: return in(" \"#<>?^`{}");
    case EncodeSet::userinfo: return in(" \"#<>?^`{}/:;=@[\\]|");
  }
  return false;
}

// Works on one byte, so a two-byte character gives two escapes: "é" becomes "%C3%A9".
void percent_encode_into(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_encode_set(byte, set)) {
    out.push_back(c);
    return;
  }
  static constexpr std::string_view digits = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0xF]);
}

// Any other scheme makes the parser stop with unsupported_scheme, so the later states can assume
// one of these three.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

// ---- hosts ----

// Characters that may not stand in a domain, after IDNA.
bool is_forbidden_domain_char(unsigned char c) {
  // Covers the controls, the space and DEL; bytes above 0x7F do not occur once the host is ASCII.
  if (c <= 0x20 || c == 0x7F) return true;
  return std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// One part of an IPv4 address: decimal, hexadecimal after "0x", octal after a leading "0".
// Values that do not fit 32 bits are reported as "too large" (above every valid part).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  // An empty part is no number, but a bare "0x" is 0, since its prefix is removed after this
  // check. "0x1F" gives 31, "010" gives 8, and "08" fails because 8 is no octal digit.
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t too_large = std::uint64_t{1} << 40;
  for (char c : text) {
    int digit = 0;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (is_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Holding the value at 2^40 keeps the next multiplication far from overflow however many
    // digits follow, and it still exceeds the largest limit in parse_ipv4, 2^32.
    if (value > too_large) value = too_large;
  }
  return value;
}

// Returns at least one part, so callers may use back() at once; "a." gives "a" and an empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (true) {
    const std::size_t dot = text.find('.', pos);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(pos));
      return parts;
    }
    parts.push_back(text.substr(pos, dot - pos));
    pos = dot + 1;
  }
}

// Whether the last label is a number, so that the host is read as an IPv4 address.
bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // One dot at the end is allowed, so "1.2.3.4." still counts as an address; an empty domain does
  // not.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool digits = !last.empty();
  for (char c : last) digits = digits && is_digit(c);
  // All digits count even when the number is malformed: "a.09" is then sent to parse_ipv4 and
  // refused, and does not pass as a domain.
  return digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last part fills all the bytes that the earlier ones leave: with four parts it must be
  // below 2^8, with two below 2^24, with one below 2^32.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  // For "127.1" the first part is shifted by 24 bits and the last added, which gives 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Takes the text between the brackets. The pieces are filled from the left, and the place of a
// "::" is remembered so that what follows it can be moved to the right end afterwards.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Reading past the end gives NUL, which matches no character tested below, so looking ahead
  // needs no length check.
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto eof = [&] { return p >= input.size(); };

  if (at(p) == ':') {
    // A colon at the start is allowed only as the first half of "::".
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!eof()) {
    // Eight pieces are filled and text is left, so the address is too long.
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // The colon after a piece was consumed with that piece, so one found here is the second half
      // of "::", which may occur once.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four digits are taken; a fifth is then found where a colon is required and fails
    // there.
    while (length < 4 && !eof() && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (!eof() && at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal belong to a decimal number, so the position goes back
      // to read them again.
      p -= length;
      // The IPv4 form takes two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        std::optional<unsigned> part;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (eof() || !is_digit(at(p))) return std::nullopt;
        while (!eof() && is_digit(at(p))) {
          const auto digit = static_cast<unsigned>(at(p) - '0');
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share one piece: 1 and then 2 give 0x0102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && at(p) == ':') {
      ++p;
      // A single colon at the end is refused, while "1::" passes because its second colon is still
      // to come.
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // For "1::2" the 2 sits in piece 2, where the gap was noted; one swap takes it to piece 7 and
    // leaves zeros between.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::" all eight pieces must be written out.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a single zero piece uncompressed, and the strict comparison below keeps
  // the first of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // The piece before has already written its colon, so one more completes the "::"; at the
      // very start both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    // Digits are put in front from the lowest up, without leading zeros; the test for an empty
    // string still gives a zero piece its "0".
    for (unsigned v = address[i]; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), digits[v & 0xF]);
    out += hex;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Nontransitional processing keeps letters such as "ß" as themselves and does not map them to
// "ss". "bücher.de" becomes "xn--bcher-kva.de".
std::optional<std::string> idna_to_ascii(const std::string& domain) {
  char* out = nullptr;
  if (idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL) != IDN2_OK) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> owner(out, &std::free);
  return std::string(out);
}

// The host of a special URL, serialised.
std::optional<std::string> parse_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  // Escapes are decoded before any check, so "ex%41mple.com" and "example.com" give the same host,
  // and an escaped forbidden character is seen for what it is.
  const std::string domain = utf8_lossy(percent_decode(input));
  std::string ascii;
  bool idna_needed = !is_ascii(domain);
  // Labels that start with "xn--" are ASCII but claim to be encoded, so they take the IDNA route
  // to be checked; other ASCII domains need only lowercasing.
  for (std::string_view label : split_dots(domain))
    idna_needed = idna_needed || starts_with_ignore_ascii_case(label, "xn--");
  if (!idna_needed) {
    ascii = ascii_lowercase(domain);
  } else {
    // A NUL would end the C string early; it is forbidden in any case.
    if (domain.find('\0') != std::string::npos) return std::nullopt;
    auto mapped = idna_to_ascii(domain);
    if (!mapped) return std::nullopt;
    ascii = std::move(*mapped);
  }
  if (ascii.empty()) return std::nullopt;
  for (char c : ascii) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

// ---- paths ----

bool is_single_dot(std::string_view segment) {
  return segment == "." || ascii_lowercase(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const std::string lower = ascii_lowercase(segment);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

bool is_windows_drive_letter(std::string_view segment) {
  return segment.size() == 2 && is_alpha(segment[0]) && (segment[1] == ':' || segment[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view segment) {
  return is_windows_drive_letter(segment) && segment[1] == ':';
}

// Drops the last segment for "..". A drive letter that stands alone in a file URL stays, so ".."
// cannot climb above "C:"; with no segment left nothing happens.
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Without leading and trailing C0 controls and spaces, and without tabs and newlines.
std::string preprocess(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (char c : text.substr(begin, end - begin)) {
    // These are dropped anywhere in the text, so a URL broken over two lines is joined again.
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// The parser's position in the URL's grammar. A file URL passes through the file states in place
// of the authority, host and port ones; both ways meet again at the path.
enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  query,
  fragment,
};

// The basic URL parser of the standard without a base URL, for the special schemes only. `p`
// may step back one character (the standard's "decrease pointer by 1"); `eof` is the position
// just past the text, where `c` reads as the end.
std::expected<Url, UrlError> parse_special(const std::string& input) {
  Url url;
  State state = State::scheme_start;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto invalid = std::unexpected(UrlError::invalid);

  // The position may go one before the start ("decrease pointer" at 0), so it is signed.
  for (std::ptrdiff_t p = 0; p <= static_cast<std::ptrdiff_t>(input.size()); ++p) {
    // The loop runs once more just past the text, so that the state then active can finish its
    // part. A step back in a state, followed by the loop's increment, shows the same character to
    // the next state.
    const bool eof = p == static_cast<std::ptrdiff_t>(input.size());
    // A NUL in the text looks the same as the end, so the tests below also ask eof where it
    // matters.
    const char c = eof ? '\0' : input[static_cast<std::size_t>(p)];
    const auto remaining_starts_with = [&](char next) {
      const auto i = static_cast<std::size_t>(p) + 1;
      return i < input.size() && input[i] == next;
    };
    const bool slash = !eof && (c == '/' || c == '\\');

    switch (state) {
      case State::scheme_start:
        if (!eof && is_alpha(c)) {
          buffer.push_back(ascii_lower(c));
          state = State::scheme;
        } else {
          return invalid;  // no scheme, and no base URL to be relative to
        }
        break;

      case State::scheme:
        if (!eof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ascii_lower(c));
        } else if (!eof && c == ':') {
          if (!is_special_scheme(buffer)) return std::unexpected(UrlError::unsupported_scheme);
          url.scheme = std::move(buffer);
          // A moved-from string has no specified content, so it is emptied before its next use.
          buffer.clear();
          state = url.scheme == "file" ? State::file : State::special_authority_slashes;
        } else {
          return invalid;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        if (!eof && c == '/' && remaining_starts_with('/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (!slash) {
          state = State::authority;
          --p;
        }
        break;

      case State::authority:
        if (!eof && c == '@') {
          // An earlier "@" turned out to belong to the credentials, so it is put back in encoded
          // form: "a@b@h" gives the user name "a%40b" and the host "h".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first colon separates name and password; a later one is encoded, so
            // "u:a:b@h" has the password "a%3Ab".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_into(password_token_seen ? url.password : url.username, b, EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (eof || slash || c == '?' || c == '#') {
          if (at_sign_seen && buffer.empty()) return invalid;
          // What was collected since the last "@" is the host, so the position returns to its
          // first character: for "h/" it goes back two, and the loop's increment lands on "h".
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::host:
        // Colons inside brackets belong to an IPv6 address and do not start the port.
        if (!eof && c == ':' && !inside_brackets) {
          if (buffer.empty()) return invalid;
          auto host = parse_host(buffer);
          if (!host) return invalid;
          url.host = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (eof || slash || c == '?' || c == '#') {
          // The delimiter is left for the path_start state, which must know whether it was a
          // slash.
          --p;
          if (buffer.empty()) return invalid;
          auto host = parse_host(buffer);
          if (!host) return invalid;
          url.host = std::move(*host);
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;

      case State::port:
        if (!eof && is_digit(c)) {
          buffer.push_back(c);
        } else if (eof || slash || c == '?' || c == '#') {
          // A colon without digits is accepted and means no port.
          if (!buffer.empty()) {
            unsigned long value = 0;
            for (char d : buffer) {
              value = value * 10 + static_cast<unsigned long>(d - '0');
              // Checked after each digit, so a long run of digits cannot overflow the value.
              if (value > 65535) return invalid;
            }
            const auto port = static_cast<std::uint16_t>(value);
            if (port != default_port(url.scheme)) url.port = port;
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return invalid;
        }
        break;

      case State::file:
        url.host.clear();
        if (slash) {
          state = State::file_slash;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (slash) {
          state = State::file_host;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (eof || slash || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the path's first segment, not a host; the
            // buffer carries it into the path state.
            state = State::path;
          } else if (buffer.empty()) {
            url.host.clear();
            state = State::path_start;
          } else {
            auto host = parse_host(buffer);
            if (!host) return invalid;
            // "localhost" means this machine and is stored as an empty host, which file_url_bytes
            // requires.
            url.host = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::path_start:
        state = State::path;
        if (!slash) --p;
        break;

      case State::path:
        if (eof || slash || c == '?' || c == '#') {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A final ".." or "." names a folder, so an empty segment keeps the closing slash:
            // "/a/b/.." becomes "/a/".
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            // Only the first segment of a file URL can be a drive, and "C|" is rewritten as "C:".
            // The test comes after the dot segments, which are never stored.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
              url.host.clear();
              buffer[1] = ':';
            }
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?' && !eof) {
            // Creating the empty string records the "?" itself, so "h/?" keeps it when written
            // back.
            url.query.emplace();
            state = State::query;
          } else if (c == '#' && !eof) {
            url.fragment.emplace();
            state = State::fragment;
          }
        } else {
          percent_encode_into(buffer, c, EncodeSet::path);
        }
        break;

      case State::query:
        if (!eof && c == '#') {
          url.fragment.emplace();
          state = State::fragment;
        } else if (!eof) {
          // The single quote is encoded here, unlike in paths and fragments.
          percent_encode_into(*url.query, c, EncodeSet::special_query);
        }
        break;

      case State::fragment:
        if (!eof) percent_encode_into(*url.fragment, c, EncodeSet::fragment);
        break;
    }
  }
  return url;
}

}  // namespace

std::string Url::href() const {
  std::string out = scheme + ":";
  // Every URL of the schemes parsed here has a host (a file URL's may be empty).
  out += "//";
  // A password without a name is still written, as ":p@".
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  for (const auto& segment : path) out += "/" + segment;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::expected<Url, UrlError> parse_url(std::string_view text) {
  // Text that is not UTF-8 is read as the code points it can be, as a browser decodes it.
  return parse_special(preprocess(utf8_lossy(text)));
}

// Decodes to raw bytes, which need not be UTF-8. A percent sign without two hex digits after it is
// copied as it stands, so "100%" is unchanged, and the output is not decoded again: "%2541" gives
// "%41".
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Gives text for use where UTF-8 is required; bytes that are not UTF-8 are replaced, so the result
// may then no longer name the file. file_url_bytes keeps them.
std::optional<std::string> file_url_path(const Url& url) {
  auto bytes = file_url_bytes(url);
  if (!bytes) return std::nullopt;
  return utf8_lossy(*bytes);
}

std::optional<std::string> file_url_bytes(const Url& url) {
  // A host left after parsing names another machine, so there is no local path to give.
  if (url.scheme != "file" || !url.host.empty()) return std::nullopt;
  std::string path;
  for (const auto& segment : url.path) path += "/" + segment;
  // Parsing leaves at least one segment, so this serves a Url filled in some other way.
  if (path.empty()) path = "/";
  // Decoding comes after the segments are joined, so an escaped slash inside a segment becomes a
  // separator in the result.
  return percent_decode(path);
}

}  // namespace tv
