/*
 * Finds where this start keeps its files, reads its settings and version records, and starts its
 * background threads. The folders come first, since the settings and the version history are both
 * found through the settings path. The later steps share the shell: each thread's closure holds a
 * shared pointer to it, or an API object made from it, and channels carry the signals to the
 * threads. Where a thread has a sender in a shell slot, the slot is filled before the thread
 * starts.
 */
#include "app/start/setup_steps.h"

#include <fmt/format.h>

#include "app/agents/control_methods.h"
#include "app/agents/skills.h"
#include "app/framework/user_dirs.h"
#include "app/settings/settings_saver.h"
#include "app/shell/watch_shell.h"
#include "app/spell/spell_config.h"
#include "app/updates/updater.h"
#include "core/base/fatal.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/base/xdg_dirs.h"
#include "core/control/control_server.h"
#include "core/settings/settings_file.h"
#include "core/watch/watcher.h"

namespace tv::app {

std::optional<std::string> documents_folder(const std::optional<std::string>& desktop_documents,
                                            const std::optional<std::string>& home) {
  return xdg_dir_from(desktop_documents, home, "/Documents");
}

std::expected<StartFolders, std::string> start_folders(const std::optional<std::string>& instance) {
  auto data = data_folder(instance);
  auto config = xdg_config_home();
  if (!data || !config) return std::unexpected(std::string("Cannot find the configuration folder: no home folder."));
  StartFolders folders;
  folders.data_folder = std::move(*data);
  folders.settings_path = settings_file_path(folders.data_folder);
  const auto home = home_dir();
  // value_or evaluates its argument even when a documents folder was found, so config must hold a
  // value here; the check above ensures that.
  folders.documents_dir = documents_folder(tvfw::user_documents_dir(), home).value_or(*config);
  return folders;
}

std::expected<StartRecords, std::string> read_start_records(const std::optional<std::string>& instance,
                                                            std::string_view running_version) {
  auto folders = start_folders(instance);
  if (!folders) return std::unexpected(folders.error());
  StartRecords records;
  SettingsLoad load = load_settings(folders->settings_path);
  records.settings = std::move(load.settings);
  records.settings_saves_allowed = load.saves_allowed;
  records.history = record_version_history(folders->settings_path, running_version);
  // The folders are moved last because the two reads above still use settings_path.
  records.folders = std::move(*folders);
  return records;
}

void spawn_required_thread(std::string name, std::move_only_function<void()> body, std::string_view fatal_text) {
  // The reason is fetched straight after the failed start, before another thread start could
  // replace it.
  if (!spawn_named_thread(std::move(name), std::move(body))) {
    fatal_error(fmt::format("{}: {}", fatal_text, last_thread_start_error()));
  }
}

// The old sender in the slot is replaced before the thread starts. The receiver is moved into the
// closure, which therefore has to be mutable and cannot be copied.
void start_settings_saver(const std::shared_ptr<Shell>& shell) {
  auto [sender, receiver] = make_channel<Signal>();
  *lock_signal_sender(shell->settings_signal) = std::move(sender);
  spawn_required_thread(
      "tessaravine-settings",
      [shell, signals = std::move(receiver)]() mutable { settings_saver_thread(shell, std::move(signals)); },
      settings_thread_fatal);
}

// The thread that takes the reports is started before the watcher that sends them. If it cannot
// start, the process ends here and no watcher is made.
void start_shell_watcher(const std::shared_ptr<Shell>& shell) {
  auto [changed, reports] = make_channel<std::string>();
  spawn_required_thread(
      "tessaravine-watch",
      [shell, reports = std::move(reports)]() mutable { watch_shell_thread(shell, std::move(reports)); },
      watch_thread_fatal);
  // Built before the slot is locked, so the lock covers just the assignment.
  FileWatcher watcher = start_file_watcher(changed);
  *lock_watcher(*shell) = std::move(watcher);
}

void start_default_instance_refreshes(const std::optional<std::string>& instance) {
  if (instance) return;
  (void)spawn_named_thread("tessaravine-skills", [] { refresh_agent_skills(); });
  // The applications-menu entry comes with the installed package on this platform: nothing to
  // refresh, but the thread keeps its place among the start's threads.
  (void)spawn_named_thread("tessaravine-app-menu", [] {});
}

void start_spell_checking(const std::shared_ptr<Shell>& shell) {
  {
    // The inner block releases the state before the language thread is started.
    auto state = lock(shell->state);
    configure_spell_worker(*shell, *state);
  }
  (void)spawn_named_thread("tessaravine-spell-languages", [shell] { spell_languages_thread(shell); });
}

void start_update_schedule(const std::shared_ptr<Shell>& shell) {
  auto [sender, receiver] = make_channel<Signal>();
  *lock_signal_sender(shell->update_signal) = std::move(sender);
  spawn_required_thread(
      "tessaravine-updates",
      [shell, waker = std::move(receiver)]() mutable { update_schedule_thread(shell, std::move(waker)); },
      update_thread_fatal);
}

void start_control_server_for(const std::shared_ptr<Shell>& shell, StartupState& state) {
  // Takes the claim out and leaves nothing behind, so a second call returns at the next check. The
  // lock on the control slot ends with this statement.
  std::optional<ControlChannelOwner> owner = std::exchange(*lock(state.control), std::nullopt);
  if (!owner) return;
  // Socket and lock file move together into the server, and with it into the thread's closure; the
  // state keeps neither.
  ControlServer server{.socket = std::move(owner->socket),
                       .lock_file = std::move(owner->lock_file),
                       .api = std::make_shared<AppControlApi>(shell)};
  spawn_required_thread(
      "tessaravine-control", [server = std::move(server)]() mutable { control_server_thread_main(std::move(server)); },
      control_thread_fatal);
}

Json workspace_summary(Shell& shell) {
  // The state is locked for the copy alone; the JSON is built from the snapshot afterwards.
  const AppSettings snapshot = settings_snapshot(*lock(shell.state));
  Json summary = Json::object();
  summary["tabs"] = snapshot.tabs;
  // A missing value becomes null, so the key is present either way.
  summary["activeTab"] = snapshot.active_tab ? Json(*snapshot.active_tab) : Json(nullptr);
  summary["windows"] = snapshot.windows ? Json(*snapshot.windows) : Json(nullptr);
  return summary;
}

}  // namespace tv::app
