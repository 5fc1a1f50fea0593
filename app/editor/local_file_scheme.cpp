/*
 * Answers the page's requests for files on disk with a status, headers and bytes, in the manner of
 * HTTP. Method, path, extension and permission are checked in that order before the file is
 * opened, and a failed check ends in a short plain-text answer. The Range header then decides
 * between the whole file and a part of it, both read by position from the one open descriptor. The
 * outer entry points gather the paths of the open tabs under the state lock and move the work to a
 * thread of its own.
 */
#include "app/editor/local_file_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "app/shell/shell.h"
#include "core/base/ascii.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/base/url.h"
#include "core/documents/guard.h"
#include "core/documents/open_files_permit.h"

namespace tv::app {

namespace {

// A row both allows a kind of file and names its type: an extension without a row is refused with
// 403. The array size has to grow with the rows, or the table does not compile.
constexpr std::array<LocalMediaType, 19> media_types{{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".svg", "image/svg+xml"},
    {".bmp", "image/bmp"},
    {".ico", "image/x-icon"},
    {".avif", "image/avif"},
    {".apng", "image/apng"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".ogv", "video/ogg"},
    {".mov", "video/quicktime"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".m4a", "audio/mp4"},
    {".flac", "audio/flac"},
}};

using ReadHook = std::function<void(const std::string&)>;

// A static inside the function is built at its first use, so it does not depend on the order in
// which other globals are set up.
Guarded<ReadHook>& read_hook() {
  static Guarded<ReadHook> hook;
  return hook;
}

void run_read_hook(const std::string& path) {
  // Copied under the lock and called after it is released, so a hook may take its time or install
  // another hook without a deadlock.
  const ReadHook hook = *lock(read_hook());
  if (hook) hook(path);
}

std::string_view status_text(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    default: return "Error";
  }
}

// Header values may hold any byte; a Range value is used only when it is plain visible ASCII.
bool is_visible_ascii(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  // Without this, a text of blanks alone would pass npos to substr, which throws.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Digits only, with an optional leading "+"; none for anything else and for an overflow.
std::optional<std::uint64_t> range_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The request's path as the file path it names, or the status that refuses it.
std::variant<std::string, int> requested_path(std::string_view uri_path) {
  while (uri_path.starts_with('/')) uri_path.remove_prefix(1);
  // Cut before decoding, so that a "?" or "#" in a file name, sent as %3F or %23, stays part of
  // the name.
  uri_path = uri_path.substr(0, uri_path.find_first_of("?#"));
  const std::string decoded = percent_decode(uri_path);
  // A NUL byte would end the path early for the system: "/etc/passwd%00.png" would pass the
  // extension test and then open /etc/passwd.
  if (decoded.find('\0') != std::string::npos || !is_valid_utf8(decoded)) return 400;
  // The leading slashes of the request are gone by now, so the file path must bring its own in
  // encoded form: "/%2Fhome%2Fa.png" gives "/home/a.png", while "/home/a.png" becomes "home/a.png"
  // and is refused.
  if (!decoded.starts_with('/')) return 400;
  return normalize_path(decoded);
}

// Reads `count` bytes from `offset` on; fewer when the file ends first.
IoResult<std::string> read_at(int fd, std::uint64_t offset, std::uint64_t count) {
  std::string bytes(count, '\0');
  std::uint64_t done = 0;
  // One pread may give fewer bytes than asked, so the loop goes on from `done` until it has them
  // all or the file ends.
  while (done < count) {
    const ssize_t got = sys::retry_on_eintr(
        [&] { return ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done)); });
    if (got < 0) return std::unexpected(IoError::last());
    if (got == 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  // Cuts the zero bytes that were never filled, which a caller would otherwise take for file
  // content.
  bytes.resize(done);
  return bytes;
}

// The headers that 200 and 206 answers share; the caller adds the length. "no-cache" lets a cache
// keep the file but makes it ask again before using it, and "Accept-Ranges" tells the page that it
// may ask for parts.
tvfw::Headers file_headers(std::string_view content_type) {
  return {{"Content-Type", std::string(content_type)}, {"Cache-Control", "no-cache"}, {"Accept-Ranges", "bytes"}};
}

// Expects first <= last < length. With these, the count below is at least 1 and the subtraction
// cannot wrap.
LocalFileAnswer partial_answer(int fd, std::string_view content_type, std::uint64_t first, std::uint64_t last,
                               std::uint64_t length) {
  // Both ends are inclusive, hence the -1 here and the +1 below: bytes 0 to 99 are 100 bytes. A
  // range longer than the limit is cut at its end, and Content-Range names what was really sent,
  // so the page can ask for the rest.
  const std::uint64_t last_sent = std::min(first + (local_file_answer_limit - 1), last);
  const std::uint64_t count = last_sent - first + 1;
  auto bytes = read_at(fd, first, count);
  // A file that became shorter since its length was read cannot give the range announced.
  if (!bytes || bytes->size() != count) return local_file_error_response(404);
  LocalFileAnswer answer{206, file_headers(content_type), std::move(*bytes)};
  answer.headers.emplace_back("Content-Length", std::to_string(count));
  answer.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", first, last_sent, length));
  return answer;
}

}  // namespace

std::span<const LocalMediaType> local_media_types() {
  return media_types;
}

// Only the last part of the path is searched, so the dot in "/a.png/notes" does not count.
// "/pics/Photo.PNG" gives ".PNG", which matches ".png" whatever its case; a name without a dot or
// ending in one gives none.
std::optional<std::string_view> local_media_type_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  const std::string_view extension = name.substr(dot);
  for (const auto& row : media_types) {
    if (eq_ignore_ascii_case(row.extension, extension)) return row.content_type;
  }
  return std::nullopt;
}

LocalFileAnswer local_file_error_response(int status) {
  const std::string_view text = status_text(status);
  return LocalFileAnswer{status, {{"Content-Type", "text/plain"}}, std::string(text)};
}

// Unusable means that the header is ignored and the file is served as if none had come;
// unsatisfiable ends in a 416. For a length of 1000, "bytes=200-" gives 200 to 999 and
// "bytes=990-2000" gives 990 to 999.
ByteRangeResult parse_byte_range(std::optional<std::string_view> header, std::uint64_t length) {
  if (!header) return ByteRangeAbsent{};
  std::string_view text = trim_white_space(*header);
  if (!text.starts_with("bytes=")) return ByteRangeUnusable{};
  text.remove_prefix(6);
  if (text.find(',') != std::string_view::npos) return ByteRangeUnusable{};
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) return ByteRangeUnusable{};
  const std::string_view start_part = trim_white_space(text.substr(0, dash));
  const std::string_view end_part = trim_white_space(text.substr(dash + 1));
  // Keeps an empty file from wrapping to the largest number; the test at the end still refuses
  // each range of such a file.
  const std::uint64_t last_byte = length == 0 ? 0 : length - 1;

  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (start_part.empty()) {
    if (end_part.empty()) return ByteRangeUnusable{};
    const auto suffix = range_number(end_part);
    if (!suffix) return ByteRangeUnusable{};
    if (length == 0 || *suffix == 0) return ByteRangeUnsatisfiable{};
    // A suffix counts from the end: of 1000 bytes, "bytes=-200" starts at 800, and "bytes=-5000"
    // takes the whole file instead of wrapping below zero.
    first = *suffix >= length ? 0 : length - *suffix;
    last = last_byte;
  } else {
    const auto start = range_number(start_part);
    if (!start) return ByteRangeUnusable{};
    first = *start;
    if (end_part.empty()) {
      last = last_byte;
    } else {
      const auto end = range_number(end_part);
      if (!end) return ByteRangeUnusable{};
      last = std::min(*end, last_byte);
    }
  }
  // Catches a start past the end, such as "bytes=1000-" for 1000 bytes, and a reversed range such
  // as "bytes=5-2".
  if (first >= length || first > last) return ByteRangeUnsatisfiable{};
  return ByteRangeSatisfiable{first, last};
}

LocalFileAnswer serve_local_file(const tvfw::SchemeRequest& request, std::span<const std::string> open_files,
                                 const VolumeProbe& probe) {
  std::optional<std::string_view> range = request.header("Range");
  // Dropped, not refused: the request goes on as one without a range.
  if (range && !is_visible_ascii(*range)) range.reset();
  if (!eq_ignore_ascii_case(request.method, "GET")) return local_file_error_response(405);

  auto path_or_status = requested_path(request.path);
  if (const int* status = std::get_if<int>(&path_or_status)) return local_file_error_response(*status);
  const std::string& path = std::get<std::string>(path_or_status);
  const auto content_type = local_media_type_of(path);
  if (!content_type) return local_file_error_response(403);
  // A value returned here means that the path is refused. The open files are passed along because
  // they take part in what is permitted.
  if (check_local_path(probe, path, open_files_permit(open_files))) return local_file_error_response(403);

  // Without blocking: a FIFO named x.png would hold the open, and this thread, for ever.
  auto fd = sys::open(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return local_file_error_response(404);
  // Asked of the descriptor, not of the path, so type and length belong to the file that is read
  // even if the path is replaced meanwhile.
  auto info = sys::fstat(fd->get());
  if (!info || !S_ISREG(info->st_mode)) return local_file_error_response(404);
  const auto length = static_cast<std::uint64_t>(info->st_size);
  // Runs between taking the length and reading, where a test can change the file's size.
  run_read_hook(path);

  const ByteRangeResult parsed = parse_byte_range(range, length);
  if (std::holds_alternative<ByteRangeUnsatisfiable>(parsed)) {
    LocalFileAnswer answer = local_file_error_response(416);
    answer.headers.emplace_back("Content-Range", fmt::format("bytes */{}", length));
    return answer;
  }
  if (const auto* satisfiable = std::get_if<ByteRangeSatisfiable>(&parsed)) {
    return partial_answer(fd->get(), *content_type, satisfiable->first, satisfiable->last, length);
  }
  // Reached without a range or with an unusable one. A file over the limit is answered with a 206
  // for its first part, so it is not loaded into memory as a whole.
  if (length > local_file_whole_limit) return partial_answer(fd->get(), *content_type, 0, length - 1, length);
  // Never more than the length just read: a file that grows meanwhile is not followed.
  auto bytes = read_at(fd->get(), 0, length);
  if (!bytes) return local_file_error_response(404);
  LocalFileAnswer answer{200, file_headers(*content_type), std::move(*bytes)};
  // Taken from the bytes read, not from `length`: a file that shrank meanwhile gives a shorter
  // answer with a matching header.
  answer.headers.emplace_back("Content-Length", std::to_string(answer.body.size()));
  return answer;
}

LocalFileAnswer serve_local_file(const tvfw::SchemeRequest& request, Shell& shell) {
  std::vector<std::string> open_files;
  {
    // The lock covers only the copying of the paths; the slow file work runs after it is released.
    // Tabs without a path have no file to permit.
    auto state = lock(shell.state);
    for (const Tab& tab : state->tabs.tabs) {
      if (tab.path) open_files.push_back(*tab.path);
    }
  }
  return serve_local_file(request, open_files, *system_volume_probe());
}

// Returns without waiting for the file. The thread owns the request, the responder and a share of
// the shell, so all three last until the answer is given.
void serve_local_file_request(std::shared_ptr<Shell> shell, tvfw::SchemeRequest request, LocalFileResponder respond) {
  // The start failure is the spawn's own log line; the dropped responder fails the request.
  (void)spawn_named_thread("tessaravine-local-file", [shell = std::move(shell), request = std::move(request),
                                                      respond = std::move(respond)]() mutable {
    respond(serve_local_file(request, *shell));
  });
}

namespace testing {
// Replaces the hook set before; an empty function turns it off.
void before_local_file_read(std::function<void(const std::string&)> hook) {
  *lock(read_hook()) = std::move(hook);
}
}  // namespace testing

}  // namespace tv::app
