#pragma once
// The file watcher: tells the application when a file open in a tab may have changed on disk,
// whoever changed it. It watches folders, not files: a save that renames a temporary file over
// the document replaces the file's inode, which would end a watch on the file itself. A folder
// is watched once however many of its files are open.
//
// Every report is the path of one open file, in the form in which it was registered, sent on
// the changed-paths channel; the watcher event loop waits until a path is quiet and then
// compares the file with its tabs. Folders on network volumes, and every folder until the
// watch thread has decided, are polled instead (see poller.h).
//
// Pieces: the `FileWatcher` handle (in the document shell's watcher slot), the shared
// `WatchTable`, the system watcher with `watcher_event_callback` as its handler, and the
// threads `tessaravine-watch-start` (`watch_thread`) and `tessaravine-poll` (`poll_thread`).
// Lock order: the shell's main lock, its watcher lock, then the table's lock. The callback and
// the two threads take only the table's lock, and hold it for map work only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "core/base/channel.h"
#include "core/base/sync.h"
#include "core/documents/network_volume.h"
#include "core/watch/system_watcher.h"

namespace tv {

// A message without content that wakes `poll_thread`.
struct PollSignal {};

// One document file that `poll_thread` looks at: its stamps at the last look.
struct PolledFile {
  // Values of `mtime_state` beyond the nanoseconds of a time.
  static constexpr std::uint32_t not_looked_at = 1'000'000'000;
  static constexpr std::uint32_t missing = 1'000'000'001;
  static constexpr std::uint32_t time_unrepresentable = 1'000'000'002;

  std::string path;  // as registered: the folder's path joined with the file name
  std::uint64_t length = 0;
  std::int64_t mtime_secs = 0;
  std::uint32_t mtime_state = not_looked_at;  // nanoseconds 0..999,999,999 or a state above
  std::optional<std::uint64_t> digest;
  std::uint8_t checks_left = 2;  // looks that also compare the digest while size and time stay

  friend bool operator==(const PolledFile&, const PolledFile&) = default;
};

struct WatchedName {
  std::string name;  // as first registered, not normalised
  std::uint64_t count = 0;
};

struct WatchedFolder {
  std::string path;                                    // as first registered
  std::unordered_map<std::string, WatchedName> files;  // by the NFC text of the name
  std::uint64_t number = 0;                            // new for every registration, so stale commands are recognised
  bool polled = true;                                  // until the system watcher watches it
};

struct WatchTableState {
  std::unordered_map<std::string, WatchedFolder> folders;  // by the NFC text of the folder
  // NFC text of a folder's canonical path -> folder key, where the two differ.
  std::unordered_map<std::string, std::string> aliases;
  std::unordered_map<std::string, PolledFile> polled;  // by the NFC text of the full path
  std::uint64_t next_number = 0;
  // The system watcher failed and hears nothing any more: every folder is polled from then on.
  bool system_watcher_failed = false;
};

using WatchTable = Guarded<WatchTableState>;

// Messages of the watch-command channel.
struct WatchFolderCommand {
  std::string key;
  std::string path;
  std::uint64_t number = 0;
  bool check_volume = true;
};
struct UnwatchFolderCommand {
  std::string path;
};
using WatchCommand = std::variant<WatchFolderCommand, UnwatchFolderCommand>;

// The handle. Without `commands` every folder is polled.
struct FileWatcher {
  Sender<PollSignal> poll_signal;
  std::optional<Sender<WatchCommand>> commands;
  std::shared_ptr<WatchTable> table;
  bool poll_only = false;  // never give folders to the system watcher
};

// One more interest in the file (a tab got it).
void watch_file(const FileWatcher& watcher, std::string_view path);
// One interest less (a tab lost it).
void unwatch_file(const FileWatcher& watcher, std::string_view path);

// The system watcher's handler: turns its events into reports of registered files. A folder
// that is gone goes back to polling, so that it is noticed when it comes back; after an error of
// the system watcher every folder does.
void watcher_event_callback(WatchTable& table, const Sender<std::string>& changed,
                            const Sender<PollSignal>& poll_signal, const IoResult<SystemWatchEvent>& event);
// `watcher_event_callback` bound to its table and channels.
[[nodiscard]] SystemWatchHandler make_watcher_event_handler(std::shared_ptr<WatchTable> table,
                                                            Sender<std::string> changed,
                                                            Sender<PollSignal> poll_signal);

// Body of thread `tessaravine-watch-start`: decides folder by folder between the system watcher
// and polling. Ends when every command sender is gone, and the system watcher with it.
void watch_thread(Receiver<WatchCommand> commands, Sender<std::string> changed, std::weak_ptr<WatchTable> table,
                  std::unique_ptr<SystemWatcher> system_watcher, std::shared_ptr<const VolumeProbe> probe);

// Creates the table and the system watcher over inotify, and starts `tessaravine-poll` and
// `tessaravine-watch-start`. A thread or a system watcher that cannot be started is logged;
// without the watch thread every folder is polled.
[[nodiscard]] FileWatcher start_file_watcher(const Sender<std::string>& changed,
                                             std::shared_ptr<const VolumeProbe> probe = system_volume_probe());

}  // namespace tv
