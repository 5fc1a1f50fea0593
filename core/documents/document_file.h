#pragma once
// Documents on disk: reading a file into text within the size limit, remembering how it was
// stored (encoding, byte-order mark, line endings), and writing edited text back in exactly that
// form, durably, without overwriting a change that another program made meanwhile.
//
// Inside the program every text has line feeds only. These are plain file operations without
// shared state; writes of one document are serialised by the caller (the shell's write lock).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/control_error.h"
#include "core/base/os_error.h"
#include "core/documents/table_line_breaks.h"

namespace tv {

// The largest document that is read: 50 MiB.
inline constexpr std::uint64_t max_document_bytes = 52'428'800;

enum class TextEncoding {
  Utf8,
  Utf16Le,
  Utf16Be,
  // A single-byte legacy code page: windows-1252, the only one the program reads or writes.
  Legacy,
};

// How one file is stored; read once and reused for every write of that file. The default is the
// format of a file that was never read: UTF-8, no byte-order mark, line feeds.
struct TextFormat {
  TextEncoding encoding = TextEncoding::Utf8;
  // The file starts with a byte-order mark; a write puts it back.
  bool bom = false;
  // Lines end in CR LF; a write turns every line feed into CR LF. In a CSV or TSV file this is
  // the records' line ending only: `table` holds the form of the breaks inside quoted fields.
  bool crlf = false;
  // Read from a file of a table kind (.csv, .tsv); none for every other kind.
  std::optional<TableBreaks> table;

  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// A file that was read: its format and its text with line feeds only.
struct DocumentRead {
  TextFormat format;
  std::string text;

  friend bool operator==(const DocumentRead&, const DocumentRead&) = default;
};

// Why a file was not read. It travels as the detail of an `IoError` (see `refused_of`), so code
// that only passes errors on needs no special case for it.
struct Refused {
  // True for a file over the size limit, false for a file that is not text.
  bool too_large = false;
  // The file's name (the last component of its path), or the whole path when it has none.
  std::string name;
  // For a file that is too large: its size in MiB, rounded up.
  std::optional<std::uint64_t> size_mb;

  friend bool operator==(const Refused&, const Refused&) = default;
};

// `Refused { too_large: true, name: "a.md", size_mb: Some(51) }`.
[[nodiscard]] std::string debug_string(const Refused& refused);
// The English sentence that tells the user why the file was not read.
[[nodiscard]] std::string display_text(const Refused& refused);

// Which checks run before a write.
enum class WriteKind {
  // An explicit save (also when closing, quitting or renaming): skipped when the file already
  // holds the text, refused when the file changed outside.
  Save,
  // The same save when the text equals what this tab last wrote: only a missing file is written.
  SaveUnchanged,
  // An edit that the page reported: refused when the file changed outside.
  Edit,
  // A write to a path that the caller chose: no checks.
  ToPath,
  // The shell writes a tab's pending text again: no checks.
  Rewrite,
};

struct WriteJob {
  // The page's write sequence number that a successful write acknowledges.
  std::optional<std::uint64_t> ack_seq;
  // The size that this tab's last successful write left on disk.
  std::optional<std::uint64_t> disk_size;
  TextFormat format;
  std::string path;
  // The new text, line feeds only.
  std::string text;
  // The text that this tab last wrote to the file.
  std::optional<std::string> written_text;
  // The text that this tab last read from the file.
  std::optional<std::string> disk_text;
  WriteKind kind = WriteKind::Save;
};

struct WriteOutcome {
  // Nothing was written: the file holds text that is neither the new text nor one that the tab
  // last read or wrote. Carries what the file holds now.
  struct ChangedOnDisk {
    DocumentRead current;
    friend bool operator==(const ChangedOnDisk&, const ChangedOnDisk&) = default;
  };
  // The file now holds the text.
  struct Written {
    // The file's size after the write; none when it cannot be examined.
    std::optional<std::uint64_t> size;
    TextFormat format;
    // What the file now reads as, when that is not the job's text: characters that windows-1252
    // cannot hold were written as numeric character references. None when it is the job's text.
    std::optional<std::string> text;
    friend bool operator==(const Written&, const Written&) = default;
  };
  struct Failed {
    IoError error;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // Nothing had to be written.
  struct Unchanged {
    friend bool operator==(const Unchanged&, const Unchanged&) = default;
  };
  // The read that the checks need refused the file (too large or not text); it is left alone.
  struct ReadRefused {
    IoError error;
    friend bool operator==(const ReadRefused&, const ReadRefused&) = default;
  };

  std::variant<ChangedOnDisk, Written, Failed, Unchanged, ReadRefused> value;

  template <class T>
  [[nodiscard]] const T* as() const {
    return std::get_if<T>(&value);
  }
  friend bool operator==(const WriteOutcome&, const WriteOutcome&) = default;
};

// Reads a document: the system's error of opening, examining or reading it, or an error
// carrying `Refused` for a file that is too large or not text (never partial text).
[[nodiscard]] IoResult<DocumentRead> read_document_file(std::string_view path);

// Writes a document after the checks of its kind. The caller holds the shell's write lock.
[[nodiscard]] WriteOutcome write_document_file(const WriteJob& job);

// Every CR LF pair and every lone CR become a line feed; a text without CR comes back as it is.
[[nodiscard]] std::string normalize_line_endings(std::string text);

// The size that the file system reports for the path (links followed); none when it cannot be
// examined.
[[nodiscard]] std::optional<std::uint64_t> file_size(std::string_view path);

// Whether a failed read of the file for a check forbids writing over it: a missing or unreadable
// file does not, a file that is not text does, and a file that is too large does unless it is
// exactly as large as this tab's own last write (`disk_size`) left it.
[[nodiscard]] bool refused_read_blocks_write(std::optional<std::uint64_t> disk_size, std::string_view path,
                                             const IoError& error);

// The `Refused` reason inside an error, recognised by its type.
[[nodiscard]] std::optional<Refused> refused_of(const IoError& error);

// The error that carries `refused`, its display text as message.
[[nodiscard]] IoError refused_error(Refused refused);

// A document error as agents and the page see it: a refusal with its translation key, its
// arguments and its code; any other error as its text alone.
[[nodiscard]] ControlError control_error_from_io(const IoError& error);

namespace testing {
// The steps of the replace road that a test can make fail.
enum class ReplaceStep {
  // Writing the temporary file (as the disk would, with ENOSPC for a full disk).
  TempWrite,
  // Renaming the temporary file over the target.
  Rename,
};
// Makes the next pass through `step` fail with the error `code`.
void fail_next_replace_step(ReplaceStep step, int code);
// The number the next temporary file name will carry.
std::uint64_t next_temp_number();
}  // namespace testing

}  // namespace tv
