/*
 * Turns the gathered start values into a running shell: the state is filled from the settings, a
 * worker thread gets the receiving end of the spell channel, and the finished `Shell` keeps the
 * sending end. Values are moved out of `start` along the way, so what is derived from them has to
 * be worked out first.
 */
#include "app/start/shell_creation.h"

#include "app/start/setup_steps.h"

namespace tv::app {

std::string unsaved_dir_for(std::string_view settings_path) {
  const auto slash = settings_path.rfind('/');
  // The slash stays with the folder, so "/a/settings.json" gives "/a/unsaved"; a bare file name
  // has no folder and gives "unsaved".
  const auto folder = slash == std::string_view::npos ? std::string_view() : settings_path.substr(0, slash + 1);
  return std::string(folder) + "unsaved";
}

std::shared_ptr<Shell> create_shell(ShellStart start) {
  ShellState state;
  state.keymap = keymap_from_settings(start.settings.keymap, this_chord_platform);
  state.view_modes = view_modes_from_settings(start.settings.view_modes);
  state.settings = std::move(start.settings);

  auto [spell_sender, spell_receiver] = make_channel<SpellRequest>();
  spawn_required_thread(
      "tessaravine-spell", [receiver = std::move(spell_receiver)]() mutable { spell_worker(std::move(receiver)); },
      spell_thread_fatal);

  state.panes = default_layout();
  // Worked out before `settings_path` is moved into the initializer below.
  auto unsaved_dir = unsaved_dir_for(start.settings_path);
  auto shell = std::make_shared<Shell>(ShellInit{
      .app = start.app,
      .spell_requests = std::move(spell_sender),
      .state = std::move(state),
      .settings_path = std::move(start.settings_path),
      .unsaved_dir = std::move(unsaved_dir),
      .documents_dir = std::move(start.documents_dir),
      .instance = std::move(start.instance),
      .updated_from = std::move(start.updated_from),
      .privacy_notice_seen = std::move(start.privacy_notice_seen),
      .chrome = window_chrome_from_environment(),
      .settings_saves_allowed = start.settings_saves_allowed,
  });
  start.app.manage(shell);
  return shell;
}

}  // namespace tv::app
