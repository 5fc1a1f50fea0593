/*
 * Keeps registered files under observation, through the system watcher or by polling, and sends
 * the paths that may have changed to one channel. watch_file and unwatch_file edit the shared
 * table and queue commands; watch_thread carries these out and moves a folder off polling when a
 * system watch succeeds. watcher_event_callback turns events into registered paths and puts
 * folders back on polling when their watch ends. The table's lock is released before anything is
 * sent. A folder's polled flag and its files' entries in the polled map must change together.
 */
#include "core/watch/watcher.h"

#include <vector>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/watch/inotify_watcher.h"
#include "core/watch/poller.h"

namespace tv {

namespace {

constexpr std::string_view log_target = "tessaravine_core::watcher";

// The folder registered under the folder's text, or under the folder that has it as its
// canonical path.
WatchedFolder* find_folder(WatchTableState& table, const std::string& folder_key) {
  auto found = table.folders.find(folder_key);
  if (found != table.folders.end()) return &found->second;
  // For example, a folder registered as /link that resolves to /real has the alias /real, which
  // leads back to /link.
  auto alias = table.aliases.find(folder_key);
  if (alias == table.aliases.end()) return nullptr;
  found = table.folders.find(alias->second);
  return found == table.folders.end() ? nullptr : &found->second;
}

// Every registered file, in its registered form.
std::vector<std::string> every_registered_file(const WatchTableState& table) {
  std::vector<std::string> paths;
  for (const auto& [key, folder] : table.folders) {
    for (const auto& [name_key, entry] : folder.files) paths.push_back(join_path(folder.path, entry.name));
  }
  return paths;
}

// Puts a folder whose system watch ended back on polling; returns its files.
std::vector<std::string> fall_back_to_polling(WatchTableState& table, WatchedFolder& folder) {
  std::vector<std::string> paths;
  // A folder that is already polled gives an empty list, which the callers take as no reason to
  // wake the poll thread.
  if (folder.polled) return paths;
  folder.polled = true;
  for (const auto& [name_key, entry] : folder.files) {
    std::string full = join_path(folder.path, entry.name);
    table.polled.try_emplace(path_key(full), PolledFile{.path = full});
    paths.push_back(std::move(full));
  }
  return paths;
}

void send_all(const Sender<std::string>& changed, std::vector<std::string> paths) {
  // A closed channel means the event loop is gone; there is nobody left to tell.
  for (auto& path : paths) (void)changed.send(std::move(path));
}

// Tries to move one folder from polling to the system watcher. A return before the switch leaves a
// registered folder polled as it was, so its files are still looked at. The registration is
// checked before the slow steps and again after them, because other threads may change the table
// in between.
void handle_watch(const WatchFolderCommand& command, const Sender<std::string>& changed,
                  const std::weak_ptr<WatchTable>& weak_table, SystemWatcher& system_watcher,
                  const VolumeProbe& probe) {
  auto table = weak_table.lock();
  if (!table) return;
  // The key alone is not enough: a folder dropped as number 5 and registered again gets a higher
  // number, say 6, so the old command finds no match and the newer one does the work. The pointer
  // is valid only while the caller holds the lock.
  auto still_registered = [&](WatchTableState& state) -> WatchedFolder* {
    auto found = state.folders.find(command.key);
    return found != state.folders.end() && found->second.number == command.number ? &found->second : nullptr;
  };
  // The folder may have been dropped, and perhaps registered again, since the command was sent.
  if (!still_registered(*lock(*table))) return;
  if (!command.check_volume) return;

  // The volume test, the watch and the canonical path can be slow; the table stays unlocked.
  auto network = probe.is_network_volume(command.path);
  // A volume the probe cannot judge is treated like a network volume and stays polled.
  if (!network || *network) return;
  if (!system_watcher.watch(command.path)) return;
  std::optional<std::string> canonical;
  if (auto resolved = sys::realpath(command.path)) canonical = path_key(*resolved);

  std::vector<std::string> files;
  bool given_up = false;
  {
    auto state = lock(*table);
    WatchedFolder* folder = still_registered(*state);
    // A system watcher that failed after taking the watch would never report the folder.
    given_up = folder == nullptr || state->system_watcher_failed;
    if (!given_up) {
      if (canonical && *canonical != command.key) state->aliases[*canonical] = command.key;
      // From here on watch_file adds no polled entries for this folder, so the existing ones are
      // removed under the same lock.
      folder->polled = false;
      for (const auto& [name_key, entry] : folder->files) {
        std::string full = join_path(folder->path, entry.name);
        state->polled.erase(path_key(full));
        files.push_back(std::move(full));
      }
    }
  }
  // Undoes the watch taken above. unwatch_file sends no command for a folder that is still polled,
  // so dropping the watch falls to this thread.
  if (given_up) {
    (void)system_watcher.unwatch(command.path);
    return;
  }
  // Anything that changed while the folder was only polled is looked at once more.
  send_all(changed, std::move(files));
}

}  // namespace

// Registers one more use of a file, which unwatch_file takes back. The table is updated before the
// signal and the command go out, so the receiving threads find the entry there.
void watch_file(const FileWatcher& watcher, std::string_view path) {
  auto split = split_folder_name(path);
  if (!split) return;
  const auto& [folder, name] = *split;
  const std::string key = path_key(folder);
  const std::string full = join_path(folder, name);

  std::optional<WatchFolderCommand> command;
  bool new_polled_file = false;
  {
    auto table = lock(*watcher.table);
    auto found = table->folders.find(key);
    if (found == table->folders.end()) {
      const std::uint64_t number = ++table->next_number;
      found = table->folders.emplace(key, WatchedFolder{.path = folder, .number = number}).first;
      command = WatchFolderCommand{key, folder, number, !watcher.poll_only};
    }
    WatchedFolder& entry = found->second;
    // A new name starts at 0 and is raised to 1; registering it again gives 2 and keeps the first
    // spelling.
    ++entry.files.try_emplace(path_key(name), WatchedName{name, 0}).first->second.count;
    if (entry.polled) new_polled_file = table->polled.try_emplace(path_key(full), PolledFile{.path = full}).second;
  }
  // The poll thread takes its first look at once rather than at its next round.
  if (new_polled_file) (void)watcher.poll_signal.send({});
  // Without the watch thread, or when the command cannot be delivered, the folder stays polled.
  if (command && watcher.commands) (void)watcher.commands->send(std::move(*command));
}

void unwatch_file(const FileWatcher& watcher, std::string_view path) {
  auto split = split_folder_name(path);
  if (!split) return;
  const auto& [folder_text, name] = *split;
  const std::string key = path_key(folder_text);

  std::optional<UnwatchFolderCommand> command;
  {
    auto table = lock(*watcher.table);
    auto found = table->folders.find(key);
    if (found == table->folders.end()) return;
    WatchedFolder& folder = found->second;
    auto file = folder.files.find(path_key(name));
    // With a count of 2 the first call leaves the file registered and the second removes it. The
    // polled entry goes first, since its key is built from the name stored in the file's entry.
    if (file != folder.files.end() && --file->second.count == 0) {
      table->polled.erase(path_key(join_path(folder.path, file->second.name)));
      folder.files.erase(file);
    }
    if (!folder.files.empty()) return;
    // Only a folder that has left polling holds a system watch. The command carries the same path
    // text that was given to watch, because the inotify watcher finds its watches by that text.
    if (!folder.polled) command = UnwatchFolderCommand{folder.path};
    std::erase_if(table->aliases, [&](const auto& alias) { return alias.second == key; });
    table->folders.erase(found);
  }
  if (command && watcher.commands) (void)watcher.commands->send(std::move(*command));
}

void watcher_event_callback(WatchTable& table, const Sender<std::string>& changed,
                            const Sender<PollSignal>& poll_signal, const IoResult<SystemWatchEvent>& event) {
  std::vector<std::string> reports;
  bool back_to_polling = false;
  bool newly_failed = false;
  {
    auto state = lock(table);
    if (!event) {
      // The system watcher hears nothing any more: polling takes over every folder, and any
      // registered file may have changed meanwhile.
      newly_failed = !state->system_watcher_failed;
      // handle_watch reads this flag under the same lock, so a watch that was taken around the
      // time of the failure is given up and its folder stays polled.
      state->system_watcher_failed = true;
      for (auto& [key, folder] : state->folders) {
        if (!fall_back_to_polling(*state, folder).empty()) back_to_polling = true;
      }
      reports = every_registered_file(*state);
    } else if (event->kind == SystemWatchEvent::Kind::Rescan) {
      // Events were lost: any registered file may have changed.
      reports = every_registered_file(*state);
    } else if (event->kind == SystemWatchEvent::Kind::FolderGone) {
      for (const auto& folder_path : event->paths) {
        if (WatchedFolder* folder = find_folder(*state, path_key(folder_path))) {
          auto files = fall_back_to_polling(*state, *folder);
          // One signal is enough for all the folders, since a poll pass covers the whole polled
          // map.
          back_to_polling = back_to_polling || !files.empty();
          reports.insert(reports.end(), files.begin(), files.end());
        }
      }
    } else {
      for (const auto& path : event->paths) {
        auto split = split_folder_name(path);
        if (!split) continue;
        WatchedFolder* folder = find_folder(*state, path_key(split->first));
        if (!folder) continue;
        auto file = folder->files.find(path_key(split->second));
        // The system reports on other entries of the folder too: with only /d/a.txt registered, an
        // event for /d/b.txt ends here.
        if (file == folder->files.end()) continue;
        // Reported as registered, whatever form (composed or decomposed, through a link or
        // not) the system gave.
        reports.push_back(join_path(folder->path, file->second.name));
      }
    }
  }
  if (newly_failed) {
    log::warn(log_target, "The system file watcher stopped: {}. Every folder is polled.", event.error().display());
  }
  if (back_to_polling) (void)poll_signal.send({});
  send_all(changed, std::move(reports));
}

SystemWatchHandler make_watcher_event_handler(std::shared_ptr<WatchTable> table, Sender<std::string> changed,
                                              Sender<PollSignal> poll_signal) {
  return [table = std::move(table), changed = std::move(changed), poll_signal = std::move(poll_signal)](
             const IoResult<SystemWatchEvent>& event) { watcher_event_callback(*table, changed, poll_signal, event); };
}

void watch_thread(Receiver<WatchCommand> commands, Sender<std::string> changed, std::weak_ptr<WatchTable> table,
                  std::unique_ptr<SystemWatcher> system_watcher, std::shared_ptr<const VolumeProbe> probe) {
  // Ends when the command senders are gone. The system watcher is then destroyed, which also
  // releases its handler's hold on the table and on the signal channel.
  while (auto command = commands.recv()) {
    if (const auto* unwatch = std::get_if<UnwatchFolderCommand>(&*command)) {
      (void)system_watcher->unwatch(unwatch->path);
    } else {
      handle_watch(std::get<WatchFolderCommand>(*command), changed, table, *system_watcher, *probe);
    }
  }
}

// Without the system watcher or the watch thread, the returned watcher has no command channel and
// watch_file leaves folders polled. The threads get only weak references to the table; dropping
// the returned watcher closes the command channel, which ends the watch thread and in turn lets
// the poll thread end.
FileWatcher start_file_watcher(const Sender<std::string>& changed, std::shared_ptr<const VolumeProbe> probe) {
  auto table = std::make_shared<WatchTable>();
  auto [poll_sender, poll_receiver] = make_channel<PollSignal>();
  FileWatcher watcher{poll_sender, std::nullopt, table, false};

  auto system_watcher = InotifyWatcher::create(make_watcher_event_handler(table, changed, poll_sender));
  if (!system_watcher) {
    log::error(log_target, "Cannot watch folders for changes: {}. Every folder is polled.",
               system_watcher.error().display());
  }
  if (!spawn_named_thread("tessaravine-poll",
                          [signals = std::move(poll_receiver), changed, weak = std::weak_ptr(table)]() mutable {
                            poll_thread(std::move(signals), std::move(changed), std::move(weak));
                          })) {
    log::error(log_target, "Cannot start the thread tessaravine-poll: {}. Files on network folders are not checked.",
               last_thread_start_error());
  }
  if (!system_watcher) return watcher;

  auto [command_sender, command_receiver] = make_channel<WatchCommand>();
  if (!spawn_named_thread(
          "tessaravine-watch-start", [commands = std::move(command_receiver), changed, weak = std::weak_ptr(table),
                                      os = std::move(*system_watcher), probe]() mutable {
            watch_thread(std::move(commands), std::move(changed), std::move(weak), std::move(os), std::move(probe));
          })) {
    log::error(log_target, "Cannot start the thread tessaravine-watch-start: {}. Every folder is polled.",
               last_thread_start_error());
    return watcher;
  }
  watcher.commands = std::move(command_sender);
  return watcher;
}

}  // namespace tv
