#pragma once
// Polling of the files whose folder the system watcher does not watch: folders on network
// volumes (inotify hears nothing of changes made by other machines), folders that could not be
// watched, and every folder until the watch thread has decided. Thread `tessaravine-poll` looks
// at every entry of the watch table's `polled` map two seconds after its previous pass, or at
// once when `watch_file` signals a new file, and reports on the changed-paths channel a file
// whose size or modification time moved, or, during the two looks after the first look or
// after a reported change, whose content moved. That catches a rewrite of the same length
// within the resolution of a share's time stamps.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/base/channel.h"
#include "core/watch/watcher.h"

namespace tv {

inline constexpr std::chrono::seconds poll_interval{2};

// SipHash-1-3 with the all-zero key over the file's bytes, read in 64 KiB pieces so that a
// large file never sits in memory whole. None when the file cannot be read or is not a regular
// file (a FIFO would block the poll thread for ever).
[[nodiscard]] std::optional<std::uint64_t> content_hash(std::string_view path);

// One pass over the polled files: stamps them and reports the changed ones, in order. The
// table is locked only to copy the entries and to write each one back. False when a report
// could not be sent (the event loop is gone).
bool poll_once(WatchTable& table, const Sender<std::string>& changed);

// Body of thread `tessaravine-poll`. Ends when the signal channel closes (the handle is gone),
// when the table is gone, or when the event loop is.
void poll_thread(Receiver<PollSignal> signals, Sender<std::string> changed, std::weak_ptr<WatchTable> table);

}  // namespace tv
