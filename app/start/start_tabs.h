#pragma once
// The previous run's workspace at start: its files reopen in their tabs, text that never reached
// its file comes back from the unsaved store, the tab order, the panes and the active tab are
// restored, and only then are the files of this start opened on top.
//
// Stored copies are of two kinds. A kept copy of a file (it has both `recoveredFrom` and
// `cause`) stays attached to that file while the file exists and it is the newest copy of it;
// the text is then offered as a recovery when the file opens. Every other kept copy is detached
// into an untitled copy named "recovered_" and the file name, and written back so that the next
// start finds it under that name. Nothing in the store is deleted here except the temporary
// files of interrupted writes.
//
// The procedure reaches the document shell only through `StartTabsShell`, the shell services it
// calls, so that tests run it against a fake shell.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/document_shell.h"
#include "core/base/control_error.h"
#include "core/base/os_error.h"
#include "core/documents/pane_layout.h"
#include "core/documents/tab.h"
#include "core/documents/unsaved_store.h"
#include "core/settings/settings.h"

namespace tv::app {

// What reading the unsaved store found.
struct StoreScan {
  // The copies that could be read, with their keys, in key order (byte order).
  std::vector<UnsavedDoc> copies;
  // The file names of the copies that could not be read or whose key breaks the key rule, in
  // the order the folder listed them.
  std::vector<std::string> unreadable;
};

// Reads every "<key>.json" of the store folder and deletes every "*.tmp" (interrupted writes,
// ignoring errors). A folder that cannot be read holds no copies. Logs nothing.
[[nodiscard]] StoreScan scan_unsaved_store(std::string_view folder);

// A copy of a file's text: it names the file and why its text was kept.
[[nodiscard]] bool is_kept_file_copy(const UnsavedDoc& doc);

// The `number`-th name for an untitled tab made from a copy of `recovered_from`: for notes.md
// "recovered_notes.md" (number 1), then "recovered_notes 2.md", "recovered_notes 3.md"...
// The extension starts at the file name's last "." unless that is its first character.
[[nodiscard]] std::string recovered_name(std::string_view recovered_from, std::size_t number);

// The stored copies sorted into what they become at this start.
struct SortedCopies {
  // Stay kept copies of their files, which exist: at most one per file, the greatest key.
  std::vector<UnsavedDoc> kept;
  // Become untitled tabs, in key order: the untitled copies and the detached kept copies.
  std::vector<UnsavedDoc> untitled;
  // Keys of the copies of `untitled` that were detached now and must be stored again.
  std::vector<std::string> detached;
};

// Sorts `copies` (in key order). `is_file` tells whether a path names an existing regular file.
[[nodiscard]] SortedCopies sort_stored_copies(std::vector<UnsavedDoc> copies,
                                              const std::function<bool(std::string_view)>& is_file);

// The document shell's services that the procedure calls.
class StartTabsShell {
 public:
  // The shell while its main lock is held.
  class Locked {
   public:
    [[nodiscard]] virtual const AppSettings& settings() = 0;
    [[nodiscard]] virtual TabList& tabs() = 0;
    [[nodiscard]] virtual PaneLayout& panes() = 0;
    // Stores a kept copy under `key` (a path's `path_key`), replacing the one there.
    virtual void kept_edits_insert(std::string key, UnsavedDoc doc) = 0;
    // The keys of the kept-edits map.
    [[nodiscard]] virtual std::vector<std::string> kept_edit_keys() = 0;
    // Adds an untitled tab for the copy with the view state, in the focused pane, without focus.
    virtual void add_recovered_tab(const UnsavedDoc& doc, std::optional<Json> view_state) = 0;
    // The tab strip follows the panes and the focused pane's tab becomes the active one.
    virtual void sync_active_tab() = 0;

   protected:
    ~Locked() = default;
  };

  virtual ~StartTabsShell() = default;
  // Runs `work` under the shell's main lock.
  virtual void with_main_lock(const std::function<void(Locked&)>& work) = 0;
  // Opens each path as a tab, or focuses the tab that shows it already; logs what fails.
  virtual std::vector<std::string> open_paths(std::span<const std::string> paths, bool focus,
                                              const ViewStatesByPath& view_states) = 0;
  // Gives the kept edits stored under `key` an untitled tab of their own.
  [[nodiscard]] virtual std::expected<void, ControlError> open_kept_edits_separately(std::string_view key) = 0;
  virtual void activate_tab(std::string_view tab_id) = 0;
  virtual void open_untitled_tab(bool focus) = 0;
  // Writes a copy into the unsaved store.
  [[nodiscard]] virtual IoResult<void> store_unsaved(const UnsavedDoc& doc) = 0;
  // The unsaved store's folder.
  [[nodiscard]] virtual std::string unsaved_dir() = 0;
};

// Restores the previous run's tabs, panes and active tab and the unsaved copies, then opens
// `start_files` with the focus; ends with at least one tab. Runs on the main thread before the
// page has connected; every problem is logged and the start goes on.
void restore_start_tabs(StartTabsShell& shell, std::span<const std::string> start_files);
// The same on the application's shell.
void restore_start_tabs(Shell& shell, std::span<const std::string> start_files);

}  // namespace tv::app
