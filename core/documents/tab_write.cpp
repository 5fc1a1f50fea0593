#include "core/documents/tab_write.h"

#include <cstring>
#include <utility>

#include "core/base/paths.h"

namespace tv {
namespace {

bool acknowledges(WriteKind kind) {
  return kind == WriteKind::Edit || kind == WriteKind::Rewrite;
}

// A failed or refused write keeps its text (and the page's sequence number) for a later
// `Rewrite`, so nothing the user typed is lost.
DocumentOutcome keep_failed(Tab& tab, const WriteJob& job, const IoError& error) {
  tab.failed_text = job.text;
  tab.failed_write = Tab::FailedWrite{.text = job.text, .version = tab.version};
  tab.error = control_error_from_io(error);
  if (acknowledges(job.kind)) tab.pending_seq = job.ack_seq;
  return DocumentOutcome{.event = DocumentEvent::WriteFailed{.tab_id = tab.id,
                                                             .path = job.path,
                                                             .error = format_os_error(error),
                                                             .os_code = error.os_code(),
                                                             .ack_seq = job.ack_seq}};
}

}  // namespace

std::uint64_t utf16_length(std::string_view text) {
  // Every byte but a continuation byte (10xxxxxx) starts a code point, and one that starts four
  // bytes (11110xxx) stands for a surrogate pair. Counted eight bytes at a time, by the top bits of
  // each byte, as every write of a whole document counts it again.
  constexpr std::uint64_t top_bits = 0x8080808080808080U;
  // How many bytes of a word of top bits have theirs set (without a popcount instruction).
  const auto count = [](std::uint64_t bits) { return ((bits >> 7) * 0x0101010101010101U) >> 56; };
  std::uint64_t units = 0;
  std::size_t pos = 0;
  for (; pos + sizeof(std::uint64_t) <= text.size(); pos += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, sizeof word);
    const std::uint64_t continuations = word & ~(word << 1) & top_bits;
    const std::uint64_t four_byte_leads = word & (word << 1) & (word << 2) & (word << 3) & top_bits;
    units += sizeof(std::uint64_t) - count(continuations) + count(four_byte_leads);
  }
  for (; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if ((byte & 0xC0U) != 0x80U) units += 1;
    if (byte >= 0xF0U) units += 1;
  }
  return units;
}

WriteJob make_write_job(Tab& tab, std::string path, std::string text, TextFormat format, WriteKind kind,
                        std::optional<std::uint64_t> ack_seq) {
  tab.requested_text = text;
  return WriteJob{.ack_seq = ack_seq,
                  .disk_size = tab.disk_size,
                  .format = format,
                  .path = std::move(path),
                  .text = std::move(text),
                  .written_text = tab.written_text,
                  .disk_text = tab.disk_text,
                  .kind = kind};
}

WriteJob write_job_for_path(Tab& tab, std::string_view path, std::string_view text, TextFormat format) {
  return make_write_job(tab, std::string(path), normalize_line_endings(std::string(text)), format, WriteKind::ToPath,
                        std::nullopt);
}

std::expected<WriteJob, NoSave> prepare_save(Tab& tab, std::string text, std::optional<std::uint64_t> version) {
  text = normalize_line_endings(std::move(text));
  if (!tab.path) return std::unexpected(NoSave::NoFile);
  if (version && *version < tab.version) return std::unexpected(NoSave::Stale);
  const WriteKind kind = !tab.deleted_on_disk && tab.written_text == text ? WriteKind::SaveUnchanged : WriteKind::Save;
  return make_write_job(tab, *tab.path, std::move(text), tab.format, kind, std::nullopt);
}

std::string record_disk_text(Tab& tab, DocumentRead read) {
  tab.format = read.format;
  tab.utf16_len = utf16_length(read.text);
  tab.disk_text = read.text;
  tab.disk_text_latest = true;
  tab.written_text.reset();
  return std::move(read.text);
}

DocumentOutcome take_outside_change(Tab& tab, DocumentRead read) {
  tab.format = read.format;
  tab.utf16_len = utf16_length(read.text);
  tab.disk_text = read.text;
  tab.disk_text_latest = true;
  ++tab.version;
  return DocumentOutcome{
      .event = DocumentEvent::External{
          .version = tab.version, .tab_id = tab.id, .text = std::move(read.text), .written_seq = tab.written_seq}};
}

DocumentOutcome finish_document_write(Tab& tab, WriteJob job, const WriteOutcome& outcome) {
  if (tab.requested_text == job.text) tab.requested_text.reset();
  // The same file in another Unicode form is still the file the job wrote.
  if (job.kind != WriteKind::ToPath && (!tab.path || !same_path(*tab.path, job.path))) return {};

  if (const auto* written = outcome.as<WriteOutcome::Written>()) {
    ++tab.writes;
    tab.format = written->format;
    tab.disk_size = written->size;
    // What the file holds, for the next check to know it as this tab's own: where the encoding
    // could not hold a character, the page's text differs from the file's.
    tab.written_text = written->text ? *written->text : std::move(job.text);
    tab.disk_text_latest = false;
    tab.failed_text.reset();
    tab.failed_write.reset();
    tab.pending_seq.reset();
    tab.error.reset();
    tab.deleted_on_disk = false;
    DocumentOutcome result{.settled = true};
    if (job.ack_seq) {
      tab.written_seq = job.ack_seq;
      result.event = DocumentEvent::Written{.tab_id = tab.id, .seq = *job.ack_seq};
    }
    return result;
  }
  if (outcome.as<WriteOutcome::Unchanged>() != nullptr) {
    // The file holds a newer text than the one that failed.
    tab.failed_write.reset();
    tab.deleted_on_disk = false;
    return DocumentOutcome{.settled = true};
  }
  if (const auto* changed = outcome.as<WriteOutcome::ChangedOnDisk>()) {
    DocumentOutcome result = take_outside_change(tab, changed->current);
    result.took_disk_text = true;
    return result;
  }
  if (const auto* failed = outcome.as<WriteOutcome::Failed>()) {
    ++tab.writes;
    return keep_failed(tab, job, failed->error);
  }
  return keep_failed(tab, job, std::get<WriteOutcome::ReadRefused>(outcome.value).error);
}

}  // namespace tv
