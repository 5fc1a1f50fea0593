#pragma once
// The bookkeeping around a tab's reads and writes. The shell never writes a file directly: it
// asks for a `WriteJob` made from the tab, runs `write_document_file` under its write lock with
// the main lock released, and hands the outcome back here under the main lock again, to update
// the tab and learn what to tell the page. Keeping every change of the text fields here is what
// lets the writer tell the user's own earlier writes from changes that other programs made.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/documents/document_file.h"
#include "core/documents/tab.h"

namespace tv {

// The page's messages after a write.
struct DocumentEvent {
  // The file changed outside: the page merges the file's text into its own.
  struct External {
    std::uint64_t version = 0;
    std::string tab_id;
    std::string text;
    std::optional<std::uint64_t> written_seq;
    friend bool operator==(const External&, const External&) = default;
  };
  struct WriteFailed {
    std::string tab_id;
    std::string path;
    // The error as users read it (`format_os_error`).
    std::string error;
    std::optional<int> os_code;
    std::optional<std::uint64_t> ack_seq;
    friend bool operator==(const WriteFailed&, const WriteFailed&) = default;
  };
  // A write that the page asked for reached the disk.
  struct Written {
    std::string tab_id;
    std::uint64_t seq = 0;
    friend bool operator==(const Written&, const Written&) = default;
  };
};

struct DocumentOutcome {
  std::variant<std::monostate, DocumentEvent::External, DocumentEvent::WriteFailed, DocumentEvent::Written> event;
  // The file holds the job's text (it was written, or did not need to be).
  bool settled = false;
  // The tab took over the file's text, which had changed outside.
  bool took_disk_text = false;

  template <class T>
  [[nodiscard]] const T* as() const {
    return std::get_if<T>(&event);
  }
  friend bool operator==(const DocumentOutcome&, const DocumentOutcome&) = default;
};

// Why `prepare_save` gives no job.
enum class NoSave {
  NoFile,  // an untitled tab
  Stale,   // the text is based on an older state of the file
};

// The length of a UTF-8 text in UTF-16 code units, counted from its bytes.
[[nodiscard]] std::uint64_t utf16_length(std::string_view text);

// A job for the tab with its last known disk state; the tab's `requested_text` becomes the text.
[[nodiscard]] WriteJob make_write_job(Tab& tab, std::string path, std::string text, TextFormat format, WriteKind kind,
                                      std::optional<std::uint64_t> ack_seq);

// A write to a path that the caller chose (`ToPath`, no checks, no sequence number).
[[nodiscard]] WriteJob write_job_for_path(Tab& tab, std::string_view path, std::string_view text, TextFormat format);

// A save of the tab's text: `SaveUnchanged` when it is what the tab last wrote and the file was
// not deleted, else `Save`. `version` is the version the text is based on, when known.
[[nodiscard]] std::expected<WriteJob, NoSave> prepare_save(Tab& tab, std::string text,
                                                           std::optional<std::uint64_t> version);

// The tab's file was read into it; returns the text for the page.
[[nodiscard]] std::string record_disk_text(Tab& tab, DocumentRead read);

// The tab takes over a change that another program made to its file: one version more.
[[nodiscard]] DocumentOutcome take_outside_change(Tab& tab, DocumentRead read);

// Applies a write's outcome to the tab. An outcome for a path the tab no longer has (it was
// renamed while the write ran) changes nothing.
// The job's text becomes the tab's written text: a caller done with the job moves it in.
[[nodiscard]] DocumentOutcome finish_document_write(Tab& tab, WriteJob job, const WriteOutcome& outcome);

}  // namespace tv
