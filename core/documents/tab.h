#pragma once
// One open document (`Tab`) and the tabs of the window in strip order (`TabList`): what the host
// knows about a document besides the text in the page. Plain data inside the shell's state,
// read and changed under its main lock only. Which text fields change on a read or a write is
// kept in one place, core/documents/tab_write.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/documents/document_file.h"

namespace tv {

struct Tab {
  // "t" and a number from the list's counter; never reused within a run.
  std::string id;
  // Absolute; none for an untitled tab.
  std::optional<std::string> path;
  // The name of an untitled tab; empty for a file tab, which is named after its file.
  std::string title;
  // The key of this tab's copy in the unsaved store; made when its text is first kept.
  std::optional<std::string> unsaved_key;
  // For an untitled tab made from a kept copy of a file: the path that copy came from.
  std::optional<std::string> recovered_from;
  // "markdown", "plain" or "table".
  std::string mode;
  // The last error that reading or writing the file gave; cleared by a successful write.
  std::optional<ControlError> error;
  // Caret, selection, scroll and the like, as the page reported them (an object).
  std::optional<Json> view_state;

  // What this tab last wrote to its file.
  std::optional<std::string> written_text;
  // What this tab last read from its file.
  std::optional<std::string> disk_text;
  // A write that failed or was refused and still has to reach the disk.
  std::optional<std::string> failed_text;
  // The write in progress.
  std::optional<std::string> requested_text;
  // The text of the last write that failed, with the tab's version then; kept until a write
  // succeeds, whatever the watcher or a reload find meanwhile, so that a close or a quit whose
  // page gives no text still has it.
  struct FailedWrite {
    std::string text;
    std::uint64_t version = 0;
    friend bool operator==(const FailedWrite&, const FailedWrite&) = default;
  };
  std::optional<FailedWrite> failed_write;
  // The page's sequence number of the last successful write it asked for.
  std::optional<std::uint64_t> written_seq;
  // The page's sequence number of a failed or refused write that waits to be written again.
  std::optional<std::uint64_t> pending_seq;
  // The file's size after this tab's last successful write.
  std::optional<std::uint64_t> disk_size;
  TextFormat format;

  // The outside changes taken over from the file; the page's changes based on an older version
  // are ignored.
  std::uint64_t version = 0;
  // The current text's length in UTF-16 code units.
  std::uint64_t utf16_len = 0;
  // Finished write attempts (written or failed): a read that overlapped a write shows as a
  // change of this counter.
  std::uint64_t writes = 0;

  // An untitled tab has held text (so a copy of it may be in the unsaved store).
  bool had_text = false;
  // Should show as a table but is too long for it, so it shows as plain text.
  bool too_large = false;
  // Holds changes that are not on disk.
  bool dirty = false;
  // The file was deleted or moved away on disk.
  bool deleted_on_disk = false;
  // Of `disk_text` and `written_text`, `disk_text` is the newer knowledge of the file.
  bool disk_text_latest = true;

  friend bool operator==(const Tab&, const Tab&) = default;
};

struct TabList {
  std::vector<Tab> tabs;  // strip order
  std::optional<std::string> active;
  // The number of the last tab id given out; not stored, so ids mean nothing across runs.
  std::uint64_t next = 0;

  friend bool operator==(const TabList&, const TabList&) = default;
};

// The prefix of a document key that names an untitled tab by its unsaved-store key.
inline constexpr std::string_view unsaved_key_prefix = "unsaved:";

// A new tab with the list's next id (the caller appends it): a file tab opens in its kind's
// default view mode; an untitled tab in markdown, with the first "Untitled" title that no
// other tab without a path has.
[[nodiscard]] Tab create_tab(TabList& list, std::optional<std::string> path);

// "Untitled" for n below 2, else "Untitled {n}", in the current user-interface language.
[[nodiscard]] std::string untitled_title(std::uint64_t n);

// What names the tab's document outside one run: its path, else "unsaved:" and its
// unsaved-store key; none for a tab with neither.
[[nodiscard]] std::optional<std::string> document_key(const Tab& tab);

// The path's part before its last "/" ("/" for a file at the root); none for a path without a
// slash and for an untitled tab.
[[nodiscard]] std::optional<std::string> tab_folder(const Tab& tab);

// The file name of the tab's path, or its untitled title.
[[nodiscard]] std::string tab_display_name(const Tab& tab);

[[nodiscard]] const Tab* find_tab(const std::vector<Tab>& tabs, std::string_view id);
[[nodiscard]] Tab* find_tab(std::vector<Tab>& tabs, std::string_view id);
[[nodiscard]] std::optional<std::size_t> tab_index(const std::vector<Tab>& tabs, std::string_view id);
// The first tab whose path names the same file (compared in Unicode NFC, never folding case).
[[nodiscard]] const Tab* find_tab_by_path(const std::vector<Tab>& tabs, std::string_view path);
[[nodiscard]] Tab* find_tab_by_path(std::vector<Tab>& tabs, std::string_view path);
// A document key: "unsaved:" and an unsaved-store key, or a path.
[[nodiscard]] const Tab* find_tab_by_key(const std::vector<Tab>& tabs, std::string_view key);
[[nodiscard]] Tab* find_tab_by_key(std::vector<Tab>& tabs, std::string_view key);

// `active` becomes the id when a tab has it, otherwise none.
void set_active_tab(TabList& list, std::optional<std::string_view> id);
[[nodiscard]] const Tab* active_tab(const TabList& list);
[[nodiscard]] Tab* active_tab(TabList& list);

// Removes and returns the tab at `index`, which must be within the list (find it with
// `tab_index`): an index past the end is a broken invariant and ends the process.
[[nodiscard]] Tab remove_tab_at(TabList& list, std::size_t index);

// Marks the tabs with these ids as deleted on disk; ids without a tab are skipped.
void mark_deleted_on_disk(std::vector<Tab>& tabs, std::span<const std::string> ids);

// The tab's id with its `writes` counter: the snapshot that tells a read overlapping a write.
[[nodiscard]] std::optional<std::pair<std::string, std::uint64_t>> tab_writes(const std::vector<Tab>& tabs,
                                                                              std::string_view id);

}  // namespace tv
