#include "app/shell/shell.h"

#include "app/settings/settings_saver.h"
#include "app/shell/quit.h"
#include "core/base/sync.h"

namespace tv::app {

static_assert(lock_rank::editor == EditorLink::rank);

Shell::Shell(ShellInit init)
    : app(std::move(init.app)),
      spell_requests(std::move(init.spell_requests)),
      state(lock_rank::state, "state", std::move(init.state)),
      settings_path(std::move(init.settings_path)),
      unsaved_dir(std::move(init.unsaved_dir)),
      documents_dir(std::move(init.documents_dir)),
      instance(std::move(init.instance)),
      updated_from(std::move(init.updated_from)),
      privacy_notice_seen(std::move(init.privacy_notice_seen)),
      chrome(std::move(init.chrome)),
      settings_saves_allowed(init.settings_saves_allowed) {}

RankedGuard<std::optional<FileWatcher>> lock_watcher(Shell& shell) {
  return lock(shell.watchers);
}

RankedGuard<std::optional<Sender<Signal>>> lock_signal_sender(Ranked<std::optional<Sender<Signal>>>& slot) {
  return lock(slot);
}

RankedGuard<std::optional<OfferedUpdate>> lock_available_update(Shell& shell) {
  return lock(shell.available_update);
}

RankedGuard<std::optional<std::vector<std::uint8_t>>> lock_downloaded_update(Shell& shell) {
  return lock(shell.downloaded_update);
}

void schedule_settings_save(Shell& shell) {
  auto sender = lock_signal_sender(shell.settings_signal);
  if (*sender) (void)(*sender)->send(Signal{});  // a saver that is gone has nothing to wake
}

void request_exit(const tvfw::AppHandle& app) {
  // Before setup has made the shell, a flag of the process stands in for the shell's.
  static std::atomic<bool> exiting_without_shell{false};
  const auto shell = app.try_state<Shell>();
  auto& exiting = shell ? shell->exiting : exiting_without_shell;
  if (exiting.exchange(true)) return;
  const bool started = spawn_named_thread("tessaravine-exit", [app, shell] {
    if (shell) keep_texts_for_quit(*shell);
    app.exit(0);
  });
  if (started) return;
  if (shell) {
    // The main thread runs the web view, so it cannot wait for the page's texts; any other
    // caller (the user closing the last tab) can, and the texts are not lost with the thread.
    if (!app.on_main_thread()) {
      keep_texts_for_quit(*shell);
    } else {
      save_settings(*shell);
    }
  }
  app.exit(0);
}

}  // namespace tv::app
