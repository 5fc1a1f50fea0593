#pragma once
// The one central state of the running application. Setup creates it once and every handler,
// worker thread, the bridge to the page and the control methods share it by reference count;
// it is freed when the last holder lets go.
//
// Lock order (a lock further down may be taken while holding one above it, never the reverse;
// `lock` ends the process on a wrong order instead of deadlocking):
//   1. recovery_lock  2. write_lock  3. settings_write_lock  4. state (the main lock)
//   5. last_tab_state  6. dialogs  7. watchers  8. settings_signal, update_signal (nothing is
//   taken under these two)  9. available_update  10. downloaded_update (an update's package
//   after the update itself)  11. the editor link's lock (inside `send_to_page`, which may run
//   under any lock above)
// The other field locks guard their own field only and take part in no order. The dialogs lock
// is never held together with the main lock.
// The main lock is never held across a wait for the page, for a dialog answer or for the spell
// worker, and document operations release it across their file input and output. The write
// lock is held across a document's whole read-modify-write.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/editor_link.h"
#include "app/editor/serial_queues.h"
#include "app/framework/app.h"
#include "app/shell/file_drop.h"
#include "app/shell/page_dialogs.h"
#include "app/spell/spell.h"
#include "app/updates/update_status.h"
#include "app/window/window_chrome.h"
#include "core/base/channel.h"
#include "core/base/ranked_lock.h"
#include "core/base/strict_json.h"
#include "core/documents/pane_layout.h"
#include "core/documents/tab.h"
#include "core/documents/unsaved_store.h"
#include "core/settings/keymap.h"
#include "core/settings/settings.h"
#include "core/settings/view_modes.h"
#include "core/watch/watcher.h"

namespace tv::app {

// The value of a lock that guards no data, only a stretch of work.
struct NoData {};

// A wake-up with no content (the settings saver, the update schedule).
struct Signal {};

// Ranks of the `Shell`'s locks, in the lock order.
namespace lock_rank {
inline constexpr unsigned recovery = 1;
inline constexpr unsigned write = 2;
inline constexpr unsigned settings_write = 3;
inline constexpr unsigned state = 4;
inline constexpr unsigned last_tab_state = 5;
inline constexpr unsigned dialogs = 6;
inline constexpr unsigned watchers = 7;
inline constexpr unsigned signal = 8;
inline constexpr unsigned available_update = 9;
inline constexpr unsigned downloaded_update = 10;
inline constexpr unsigned editor = 11;
}  // namespace lock_rank

// The part of the `Shell` under its main lock.
struct ShellState {
  TabList tabs;
  // Per file (the path in NFC) the generation of the watcher's last event: a read made for an
  // older event is not applied.
  std::map<std::string, std::uint64_t> watch_counts;
  ViewModeStore view_modes;
  AppSettings settings;
  Keymap keymap;
  std::vector<std::string> system_spell_languages;
  // New sheets made in this run: one still empty when its tab closes is deleted.
  std::vector<std::string> new_sheets;
  std::vector<std::string> recently_closed;   // newest last
  std::vector<std::string> closes_under_way;  // tab ids
  std::vector<std::string> closing;           // tab ids
  // Kept copies of edits that could not go to their file, by the file's path in NFC.
  std::map<std::string, UnsavedDoc> kept_edits;
  std::vector<std::string> ignored_words;  // in the order given, repeats allowed
  PaneLayout panes;
  // The desktop's appearance as the window last reported it; none until it has.
  std::optional<bool> system_dark;
};

// What the `Shell` is created with; everything else starts empty.
struct ShellInit {
  tvfw::AppHandle app;
  Sender<SpellRequest> spell_requests;
  ShellState state;
  std::string settings_path;
  std::string unsaved_dir;
  std::string documents_dir;
  std::optional<std::string> instance;
  std::optional<std::string> updated_from;
  std::string privacy_notice_seen;
  WindowChrome chrome;
  // False when the settings file could not be read at start and must not be written over.
  bool settings_saves_allowed = true;
};

struct Shell {
  explicit Shell(ShellInit init);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  tvfw::AppHandle app;
  EditorLink editor;
  Sender<SpellRequest> spell_requests;
  Ranked<PageDialogs> dialogs{lock_rank::dialogs, "dialogs"};
  // Held by a recovery action for its whole run, so that two never interleave.
  Ranked<NoData> recovery_lock{lock_rank::recovery, "recovery"};
  Ranked<ShellState> state;
  // Serialises every write of a document file and every step that must not interleave with one.
  Ranked<NoData> write_lock{lock_rank::write, "write"};
  // Held by a settings save from its snapshot to its rename: two saves (the saver's and the
  // quit's) then land in the order of their snapshots, so the newest state is the one that stays.
  Ranked<NoData> settings_write_lock{lock_rank::settings_write, "settings write"};
  // None until setup has started the file watcher.
  Ranked<std::optional<FileWatcher>> watchers{lock_rank::watchers, "watchers"};
  Ranked<std::optional<Sender<Signal>>> settings_signal{lock_rank::signal, "settings signal"};
  const std::string settings_path;
  const std::string unsaved_dir;
  const std::string documents_dir;
  const std::optional<std::string> instance;
  const std::optional<std::string> updated_from;
  Guarded<std::string> privacy_notice_seen;
  Guarded<UpdateStatus> update_status;
  Ranked<std::optional<OfferedUpdate>> available_update{lock_rank::available_update, "available update"};
  // The verified package.
  Ranked<std::optional<std::vector<std::uint8_t>>> downloaded_update{lock_rank::downloaded_update, "downloaded update"};
  Ranked<std::optional<Sender<Signal>>> update_signal{lock_rank::signal, "update signal"};
  // Decided once, on first use.
  std::once_flag install_kind_once;
  InstallKind install_kind = InstallKind::ReadOnly;
  Guarded<std::optional<PendingDrop>> pending_drop;
  Ranked<std::optional<Json>> last_tab_state{lock_rank::last_tab_state, "last tab state"};
  Guarded<std::optional<Json>> last_window_state;
  const WindowChrome chrome;
  // The page's saved texts, one queue per document: a slow write holds up no other message, and
  // two changes of one document never overtake each other.
  SerialQueues changes{"tessaravine-changes"};
  // Off for a run whose settings file could not be read (it may hold good settings): the saver
  // writes nothing then.
  const bool settings_saves_allowed;

  std::atomic<bool> update_busy{false};
  std::atomic<std::uint64_t> next_drop_id{1};
  std::atomic<bool> full_screen{false};
  std::atomic<bool> exiting{false};
};

// The watcher slot: none from the `Shell`'s creation until setup stores the handle.
[[nodiscard]] RankedGuard<std::optional<FileWatcher>> lock_watcher(Shell& shell);
// The optional wake-up senders; setup replaces the content with a new sender.
[[nodiscard]] RankedGuard<std::optional<Sender<Signal>>> lock_signal_sender(
    Ranked<std::optional<Sender<Signal>>>& slot);
[[nodiscard]] RankedGuard<std::optional<OfferedUpdate>> lock_available_update(Shell& shell);
[[nodiscard]] RankedGuard<std::optional<std::vector<std::uint8_t>>> lock_downloaded_update(Shell& shell);

// Wakes the settings saver, so that `settings.json` is written soon (after 800 ms of quiet).
void schedule_settings_save(Shell& shell);

// Starts the quit path once, on the thread "tessaravine-exit", which does the quit work and then
// ends the process with status 0; later calls do nothing. When that thread cannot start, a
// caller other than the main thread does the quit work itself; the main thread, which cannot
// wait for the page, only writes the settings.
void request_exit(const tvfw::AppHandle& app);

}  // namespace tv::app
