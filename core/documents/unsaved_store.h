#pragma once
// The unsaved store: text that has no safe place on disk (untitled tabs, and the last edits of a
// file that changed, disappeared or could not be written at quit), one small JSON file per kept
// copy in a private folder, written durably so that a crash leaves the old copy or the new one.
// Also the durable write of the updater's pending-update files, which follows the same pattern.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/os_error.h"

namespace tv {

// Why a file tab's edits were kept.
enum class UnsavedCause {
  ChangedOnDisk,
  WriteFailed,
  FileDeleted,
};

// The JSON word of a cause: "changedOnDisk", "writeFailed", "fileDeleted".
[[nodiscard]] std::string_view unsaved_cause_name(UnsavedCause cause);

// One kept copy of unsaved text.
struct UnsavedDoc {
  // The copy's key: its file's name without ".json", not part of the file's content.
  std::string key;
  // The title of an untitled tab, or the file name of a file tab.
  std::string name;
  // The tab's view mode: "markdown", "plain" or "table".
  std::string mode;
  // The kept text, line feeds only.
  std::string text;
  // A file tab's path, or the path that an untitled tab was itself recovered from.
  std::optional<std::string> recovered_from;
  // For a file tab: the text that the file held as far as the program knew.
  std::optional<std::string> base;
  // Why a file tab's edits were kept; none for untitled tabs.
  std::optional<UnsavedCause> cause;

  friend bool operator==(const UnsavedDoc&, const UnsavedDoc&) = default;
};

// Whether a key is 1 to 64 characters, each a–z or 0–9.
[[nodiscard]] bool is_unsaved_key(std::string_view key);

// A fresh key: the time in nanoseconds since 1970 as 32 hexadecimal digits, then the low 16 bits
// of a process-wide counter as 4, so two keys of the same nanosecond still differ.
[[nodiscard]] std::string new_unsaved_key();

// `<folder>/<key>.json`.
[[nodiscard]] std::string unsaved_file_path(std::string_view folder, std::string_view key);

// Writes or replaces the copy named by `doc.key`, through `<key>.tmp`. The folder (and its
// parents) is made when missing and kept at permissions 0700; the copy gets 0600. The write
// holds the lock of the folder's parent (the data folder), so that another process's
// `remove_interrupted_writes` never takes its temporary file; a failed write leaves none.
[[nodiscard]] IoResult<void> store_unsaved(std::string_view folder, const UnsavedDoc& doc);

// Deletes every "*.tmp" in the store folder (writes that a crash interrupted), under the data
// folder's lock; errors are ignored.
void remove_interrupted_writes(std::string_view folder);

// The fields of a copy from its file's bytes (the key stays empty: it comes from the file name),
// or what makes the copy unreadable. Never half read.
[[nodiscard]] std::expected<UnsavedDoc, std::string> read_unsaved_doc(std::string_view bytes);

// Deletes a copy; a copy that does not exist, or a key that breaks the key rule, is no error.
[[nodiscard]] IoResult<void> remove_unsaved(std::string_view folder, std::string_view key);

// The copy as an untitled tab of its own: same key, mode, text and origin, a new name, and no
// base or cause.
[[nodiscard]] UnsavedDoc detach_unsaved_doc(const UnsavedDoc& doc, std::string new_name);

// Writes a file through a temporary file with the extension "tmp" beside it, flushed and renamed
// over the path (the updater's `pending.json` and `pending.bin`, both through `pending.tmp`).
[[nodiscard]] IoResult<void> write_file_atomic(std::string_view path, std::string_view bytes);

// Deletes `pending.json`, `pending.bin` and `pending.tmp` in the folder; errors are ignored.
void remove_pending_update(std::string_view folder);

}  // namespace tv
