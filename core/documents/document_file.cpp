#include "core/documents/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/base/utf16.h"
#include "core/base/windows_1252.h"
#include "core/i18n/translations.h"

namespace tv {

namespace {

constexpr std::string_view log_target = "tessaravine_core::document_file";
constexpr std::uint64_t mib = 1'048'576;

// The fault a test asked for at one step of the replace road, taken once.
std::atomic<int> failing_temp_write{0};
std::atomic<int> failing_rename{0};

std::optional<IoError> injected_fault(std::atomic<int>& slot) {
  const int code = slot.exchange(0);
  if (code == 0) return std::nullopt;
  return IoError::from_errno(code);
}

std::string display_name(std::string_view path) {
  const auto split = split_folder_name(path);
  return utf8_lossy(split ? std::string_view(split->second) : path);
}

std::uint64_t size_in_mib(std::uint64_t bytes) {
  return bytes / mib + (bytes % mib != 0 ? 1 : 0);
}

IoError too_large(std::string_view path, std::uint64_t bytes) {
  return refused_error(Refused{.too_large = true, .name = display_name(path), .size_mb = size_in_mib(bytes)});
}

IoError not_text(std::string_view path) {
  return refused_error(Refused{.too_large = false, .name = display_name(path), .size_mb = std::nullopt});
}

// Reads at most `limit` bytes into a buffer sized for `expected` bytes (the size that the
// metadata gave), so a file that grew meanwhile costs at most the limit.
IoResult<std::string> read_at_most(int fd, std::size_t expected, std::size_t limit) {
  std::optional<IoError> error;
  // Fills [from, to) until the end of the file; returns where it stopped.
  const auto fill = [&](char* data, std::size_t from, std::size_t to) {
    while (from < to) {
      const ssize_t n = sys::retry_on_eintr([&] { return ::read(fd, data + from, to - from); });
      if (n < 0) {
        error = IoError::last();
        break;
      }
      if (n == 0) break;
      from += static_cast<std::size_t>(n);
    }
    return from;
  };
  std::string buffer;
  buffer.resize_and_overwrite(std::min(expected, limit), [&](char* data, std::size_t n) { return fill(data, 0, n); });
  // Usually the file ends where its metadata said; a small probe tells without growing the buffer.
  while (!error && buffer.size() < limit) {
    char probe[65'536];
    const std::size_t got = fill(probe, 0, std::min(sizeof probe, limit - buffer.size()));
    if (got == 0) break;
    buffer.append(probe, got);
  }
  if (error) return std::unexpected(*error);
  return buffer;
}

// The translation key of a refusal and its arguments: the file name, then the size when known.
std::pair<std::string_view, std::vector<TextArgument>> refused_text(const Refused& refused) {
  std::vector<TextArgument> arguments{{"name", refused.name}};
  if (refused.size_mb) arguments.emplace_back("size", std::to_string(*refused.size_mb));
  return {refused.too_large ? "native.shell.x_is_y_mb" : "native.shell.x_is_not_a_text_file", std::move(arguments)};
}

bool has_zero_byte(std::string_view bytes) {
  return bytes.find('\0') != std::string_view::npos;
}

// Decodes the bytes after the encoding they announce or betray; none when they are not text.
std::optional<std::pair<TextFormat, std::string>> decode(std::string bytes) {
  TextFormat format;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    format = {.encoding = TextEncoding::Utf8, .bom = true};
    bytes.erase(0, 3);
    if (has_zero_byte(bytes) || !is_valid_utf8(bytes)) return std::nullopt;
    return std::pair{format, std::move(bytes)};
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    const bool little = bytes[0] == '\xFF';
    format = {.encoding = little ? TextEncoding::Utf16Le : TextEncoding::Utf16Be, .bom = true};
    // U+0000 is allowed here: the zero-byte test is for byte-oriented encodings only.
    auto text = decode_utf16(std::string_view(bytes).substr(2), little ? ByteOrder::Little : ByteOrder::Big);
    if (!text) return std::nullopt;
    return std::pair{format, std::move(*text)};
  }
  if (has_zero_byte(bytes)) return std::nullopt;
  if (is_valid_utf8(bytes)) return std::pair{format, std::move(bytes)};
  format.encoding = TextEncoding::Legacy;
  return std::pair{format, decode_windows_1252(bytes)};
}

// CR LF wins only when it is the majority; a tie, or no line feed at all, keeps line feeds.
bool mostly_crlf(std::string_view text) {
  std::size_t crlf = 0;
  std::size_t lf = 0;
  for (std::size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', pos + 1)) {
    if (pos > 0 && text[pos - 1] == '\r') {
      ++crlf;
    } else {
      ++lf;
    }
  }
  return crlf > lf;
}

std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t start = 0;
  for (std::size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', start)) {
    out.append(text.substr(start, pos - start));
    out.append("\r\n");
    start = pos + 1;
  }
  out.append(text.substr(start));
  return out;
}

IoResult<std::string> encode(std::string text, const TextFormat& format) {
  text = normalize_line_endings(std::move(text));
  if (format.table) {
    text = with_table_line_breaks(text, format.crlf, *format.table);
  } else if (format.crlf) {
    text = with_crlf(text);
  }
  // Text comes from the page as JSON and so is valid UTF-8; anything else cannot be encoded
  // faithfully, and writing it would put garbage into the user's file.
  if (!is_valid_utf8(text)) return std::unexpected(IoError::custom("the text is not valid UTF-8", EILSEQ));
  switch (format.encoding) {
    case TextEncoding::Utf8:
      if (format.bom) text.insert(0, "\xEF\xBB\xBF");
      return text;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
      const bool little = format.encoding == TextEncoding::Utf16Le;
      auto units = encode_utf16(text, little ? ByteOrder::Little : ByteOrder::Big);
      if (!units) return std::unexpected(IoError::custom("the text is not valid UTF-8", EILSEQ));
      if (format.bom) units->insert(0, little ? "\xFF\xFE" : "\xFE\xFF");
      return std::move(*units);
    }
    case TextEncoding::Legacy: return encode_windows_1252(text);
  }
  return std::unexpected(IoError::custom("unknown text encoding", EINVAL));
}

bool exists(std::string_view path) {
  return sys::stat(path).has_value();
}

bool disk_full(const IoError& error) {
  // A quota that is used up is a full disk for this user.
  return error.is(ENOSPC) || error.is(EDQUOT);
}

IoResult<void> set_length(int fd, std::uint64_t length) {
  if (sys::retry_on_eintr([&] { return ::ftruncate(fd, static_cast<off_t>(length)); }) != 0) {
    return std::unexpected(IoError::last());
  }
  return {};
}

// Rewrites the existing file directly: for a file with several hard links (replacing it would
// cut them off) and where the replace failed. The new length's space is reserved before the
// first byte changes, so a full disk fails the write while the old text is still whole.
IoResult<void> write_in_place(std::string_view target, std::string_view bytes) {
  // O_NONBLOCK: a FIFO at the path must fail rather than block the writer for ever.
  auto fd = sys::open(target, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
  if (!fd) return std::unexpected(fd.error());
  auto st = sys::fstat(fd->get());
  if (!st) return std::unexpected(st.error());
  const auto old_size = static_cast<std::uint64_t>(st->st_size);
  const std::uint64_t new_size = bytes.size();
  if (new_size > old_size) {
    IoResult<void> grown;
    const int rc = sys::retry_on_eintr([&] {
      return ::fallocate(fd->get(), 0, static_cast<off_t>(old_size), static_cast<off_t>(new_size - old_size));
    });
    if (rc != 0 && errno != EOPNOTSUPP) grown = std::unexpected(IoError::last());
    if (grown) grown = set_length(fd->get(), new_size);
    if (!grown) {
      (void)set_length(fd->get(), old_size);
      return grown;
    }
  }
  if (auto r = sys::pwrite_all(fd->get(), bytes); !r) return r;
  if (auto r = set_length(fd->get(), new_size); !r) return r;
  if (auto r = sys::fsync(fd->get()); !r) return r;
  return sys::close(std::move(*fd));
}

std::atomic<std::uint64_t> temp_counter{0};

// How the replace road ended when it did not replace the file.
struct ReplaceFailure {
  IoError error;
  // The disk is full: trying in place would only fail the same way, after touching the file.
  bool final = false;
};

// Writes the bytes to a fresh temporary file beside the target and renames it over the target,
// so the old file stays whole until the new one is complete on disk.
std::expected<void, ReplaceFailure> replace(std::string_view target, const std::string& folder, std::string_view name,
                                            const std::optional<struct stat>& existing, std::string_view bytes) {
  // Exclusive and without following links: a name planted in the folder is never written through.
  // A name that is taken (left by an earlier process with the same id) moves on to the next
  // number rather than giving up the safe road.
  constexpr int temp_name_attempts = 16;
  std::string temp;
  IoResult<UniqueFd> fd = std::unexpected(IoError::from_errno(EEXIST));
  for (int attempt = 0; attempt < temp_name_attempts && !fd && fd.error().is(EEXIST); ++attempt) {
    temp = join_path(folder, fmt::format(".{}.tv-{}-{}.tmp", name, ::getpid(),
                                         temp_counter.fetch_add(1, std::memory_order_relaxed)));
    fd = sys::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  }
  if (!fd) return std::unexpected(ReplaceFailure{fd.error()});

  const auto fail = [&](IoError error, bool final) {
    (void)sys::unlink(temp);
    return std::unexpected(ReplaceFailure{std::move(error), final});
  };
  if (auto fault = injected_fault(failing_temp_write)) return fail(*fault, disk_full(*fault));
  if (auto r = sys::write_all(fd->get(), bytes); !r) return fail(r.error(), disk_full(r.error()));
  if (existing) {
    if (::fchmod(fd->get(), existing->st_mode & 07777) != 0) return fail(IoError::last(), false);
    // An owner we may not give (we are not root) is no reason to fail: the text matters more.
    (void)::fchown(fd->get(), existing->st_uid, existing->st_gid);
  }
  if (auto r = sys::fsync(fd->get()); !r) return fail(r.error(), disk_full(r.error()));
  if (auto r = sys::close(std::move(*fd)); !r) return fail(r.error(), disk_full(r.error()));

  if (auto fault = injected_fault(failing_rename)) return fail(*fault, false);
  if (auto r = sys::rename(temp, target); !r) return fail(r.error(), false);
  // The rename is only durable once the folder's entries are on disk; a failure here leaves a
  // complete file either way.
  (void)sys::fsync_dir(folder);
  return {};
}

IoResult<void> write_bytes(std::string_view path, std::string_view bytes) {
  const std::string target = write_target(path);
  std::optional<struct stat> existing;
  if (auto st = sys::stat(target)) existing = *st;
  // A FIFO or a device node is no document: the replace road would put a regular file in its
  // place, and writing into it could block or reach a device.
  if (existing && !S_ISREG(existing->st_mode)) return std::unexpected(not_text(path));

  std::optional<IoError> replace_error;
  if (existing && existing->st_nlink >= 2) {
    return write_in_place(target, bytes);
  }
  if (existing) {
    // A file we may not write must not be replaced behind its owner's back either.
    auto probe = sys::open(target, O_WRONLY | O_NONBLOCK);
    if (!probe) replace_error = probe.error();
  }
  if (!replace_error) {
    // Paths reach here absolute; one without a file name has no folder to put a temporary into.
    const auto split = split_folder_name(target);
    if (!split) return write_in_place(target, bytes);
    auto replaced = replace(target, split->first, split->second, existing, bytes);
    if (replaced) return {};
    if (replaced.error().final) return std::unexpected(replaced.error().error);
    replace_error = replaced.error().error;
  }
  log::warn(log_target, "{}: written in place, the replace failed: {}", target, replace_error->display());
  return write_in_place(target, bytes);
}

// The text that reading the written bytes gives, when it is not the job's text. Only the
// single-byte encoding loses characters (as references); the other encodings hold every one.
std::optional<std::string> text_read_back(const WriteJob& job, const std::string& bytes) {
  if (job.format.encoding != TextEncoding::Legacy) return std::nullopt;
  auto decoded = decode(bytes);
  if (!decoded) return std::nullopt;
  std::string text = normalize_line_endings(std::move(decoded->second));
  if (text == job.text) return std::nullopt;
  return text;
}

// Whether the text on disk lets the job go ahead; none means write, a value is the outcome.
std::optional<WriteOutcome> check(const WriteJob& job) {
  const auto matches_ours = [&](const std::string& text) {
    return (job.written_text && text == *job.written_text) || (job.disk_text && text == *job.disk_text);
  };
  const auto refused = [&](const IoError& error) -> std::optional<WriteOutcome> {
    if (refused_read_blocks_write(job.disk_size, job.path, error)) {
      return WriteOutcome{WriteOutcome::ReadRefused{error}};
    }
    return std::nullopt;
  };
  switch (job.kind) {
    case WriteKind::ToPath:
    case WriteKind::Rewrite: return std::nullopt;
    case WriteKind::SaveUnchanged:
      if (exists(job.path)) return WriteOutcome{WriteOutcome::Unchanged{}};
      return std::nullopt;
    case WriteKind::Save: {
      if (!exists(job.path)) return std::nullopt;
      auto read = read_document_file(job.path);
      if (!read) return refused(read.error());
      if (read->text == job.text) return WriteOutcome{WriteOutcome::Unchanged{}};
      if (matches_ours(read->text)) return std::nullopt;
      return WriteOutcome{WriteOutcome::ChangedOnDisk{std::move(*read)}};
    }
    case WriteKind::Edit: {
      auto read = read_document_file(job.path);
      if (!read) return refused(read.error());
      if (read->text == job.text || matches_ours(read->text)) return std::nullopt;
      return WriteOutcome{WriteOutcome::ChangedOnDisk{std::move(*read)}};
    }
  }
  return std::nullopt;
}

}  // namespace

std::string debug_string(const Refused& refused) {
  std::string name;
  for (const char ch : refused.name) {
    if (ch == '"' || ch == '\\') name.push_back('\\');
    name.push_back(ch);
  }
  return fmt::format("Refused {{ too_large: {}, name: \"{}\", size_mb: {} }}", refused.too_large, name,
                     refused.size_mb ? fmt::format("Some({})", *refused.size_mb) : std::string("None"));
}

std::string display_text(const Refused& refused) {
  const auto [key, arguments] = refused_text(refused);
  return fill_placeholders(translate(key, false), arguments);
}

IoError refused_error(Refused refused) {
  std::string text = display_text(refused);
  return IoError::with_detail(std::move(text), std::move(refused));
}

std::optional<Refused> refused_of(const IoError& error) {
  if (const auto* refused = error.detail<Refused>()) return *refused;
  return std::nullopt;
}

ControlError control_error_from_io(const IoError& error) {
  const auto refused = refused_of(error);
  if (!refused) return ControlError{.message = format_os_error(error)};
  auto [key, arguments] = refused_text(*refused);
  ControlError result = control_error_from_key(key, std::move(arguments));
  result.code = refused->too_large ? ErrorCode::FileTooLarge : ErrorCode::FileNotText;
  return result;
}

std::string normalize_line_endings(std::string text) {
  std::size_t pos = text.find('\r');
  if (pos == std::string::npos) return text;
  // Compacted in place, a run between two carriage returns at a time: the text only gets shorter.
  std::size_t out = pos;
  while (pos < text.size()) {
    text[out++] = '\n';
    pos += (pos + 1 < text.size() && text[pos + 1] == '\n') ? 2U : 1U;
    std::size_t next = text.find('\r', pos);
    if (next == std::string::npos) next = text.size();
    // Forward copy to a lower position: allowed although the ranges may overlap.
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(pos), text.begin() + static_cast<std::ptrdiff_t>(next),
              text.begin() + static_cast<std::ptrdiff_t>(out));
    out += next - pos;
    pos = next;
  }
  text.resize(out);
  return text;
}

std::optional<std::uint64_t> file_size(std::string_view path) {
  auto st = sys::stat(path);
  if (!st) return std::nullopt;
  return static_cast<std::uint64_t>(st->st_size);
}

bool refused_read_blocks_write(std::optional<std::uint64_t> disk_size, std::string_view path, const IoError& error) {
  const auto refused = refused_of(error);
  if (!refused) return false;
  if (!refused->too_large) return true;
  if (!disk_size) return true;
  return file_size(path) != disk_size;
}

IoResult<DocumentRead> read_document_file(std::string_view path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
  auto fd = sys::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return std::unexpected(fd.error());
  auto st = sys::fstat(fd->get());
  if (!st) return std::unexpected(st.error());
  // Only regular files are documents; a device or a pipe could block or never end.
  if (!S_ISREG(st->st_mode)) return std::unexpected(not_text(path));
  const auto size = static_cast<std::uint64_t>(st->st_size);
  if (size > max_document_bytes) return std::unexpected(too_large(path, size));

  auto bytes = read_at_most(fd->get(), static_cast<std::size_t>(size), max_document_bytes + 1);
  fd->reset();
  if (!bytes) return std::unexpected(bytes.error());
  // The file grew while it was read.
  if (bytes->size() > max_document_bytes) return std::unexpected(too_large(path, bytes->size()));

  auto decoded = decode(std::move(*bytes));
  if (!decoded) return std::unexpected(not_text(path));
  auto& [format, text] = *decoded;
  if (auto table = table_line_endings(path, text)) {
    format.crlf = table->crlf;
    format.table = table->breaks;
  } else {
    format.crlf = mostly_crlf(text);
  }
  return DocumentRead{format, normalize_line_endings(std::move(text))};
}

WriteOutcome write_document_file(const WriteJob& job) {
  // Checked before anything else: each later step would refuse it on its own, but the replace
  // road would log a misleading warning first.
  if (sys::has_nul(job.path)) return WriteOutcome{WriteOutcome::Failed{sys::c_path(job.path).error()}};
  if (auto outcome = check(job)) return std::move(*outcome);
  // UTF-8 with line feeds and no mark is the text itself: written from the job, not a copy.
  const TextFormat& format = job.format;
  if (format.encoding == TextEncoding::Utf8 && !format.bom && !format.crlf && !format.table &&
      job.text.find('\r') == std::string::npos) {
    if (!is_valid_utf8(job.text)) {
      return WriteOutcome{WriteOutcome::Failed{IoError::custom("the text is not valid UTF-8", EILSEQ)}};
    }
    if (auto written = write_bytes(job.path, job.text); !written) return WriteOutcome{WriteOutcome::Failed{written.error()}};
    return WriteOutcome{WriteOutcome::Written{file_size(job.path), job.format, std::nullopt}};
  }
  auto bytes = encode(job.text, job.format);
  if (!bytes) return WriteOutcome{WriteOutcome::Failed{bytes.error()}};
  if (auto written = write_bytes(job.path, *bytes); !written) {
    return WriteOutcome{WriteOutcome::Failed{written.error()}};
  }
  return WriteOutcome{WriteOutcome::Written{file_size(job.path), job.format, text_read_back(job, *bytes)}};
}

namespace testing {
std::uint64_t next_temp_number() {
  return temp_counter.load();
}

void fail_next_replace_step(ReplaceStep step, int code) {
  (step == ReplaceStep::TempWrite ? failing_temp_write : failing_rename).store(code);
}
}  // namespace testing

}  // namespace tv
