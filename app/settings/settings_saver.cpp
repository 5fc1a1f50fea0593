#include "app/settings/settings_saver.h"

#include <set>

#include "app/window/appearance.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/documents/pane_layout_json.h"
#include "core/documents/tab.h"
#include "core/settings/settings_file.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

}  // namespace

AppSettings settings_snapshot(const ShellState& state) {
  AppSettings settings = state.settings;
  const std::vector<Tab>& tabs = state.tabs.tabs;

  settings.tabs.clear();
  Json view_states = Json::object();
  for (const Tab& tab : tabs) {
    const auto key = document_key(tab);
    if (!key) continue;
    settings.tabs.push_back(*key);
    // Two tabs of one file keep the first tab's view state.
    const std::string normal = path_key(*key);
    if (tab.view_state && !view_states.contains(normal)) view_states[normal] = *tab.view_state;
  }
  settings.view_states = std::move(view_states);

  const Tab* active = active_tab(state.tabs);
  settings.active_tab = active ? document_key(*active) : std::nullopt;

  const auto key_of = [&](std::string_view id) -> std::optional<std::string> {
    const Tab* tab = find_tab(tabs, id);
    return tab ? document_key(*tab) : std::nullopt;
  };
  if (auto layout = layout_for_settings(state.panes, key_of)) {
    Json window = Json::object();
    window["layout"] = std::move(*layout);
    settings.windows = std::vector<Json>{std::move(window)};
  } else {
    settings.windows = std::nullopt;
  }

  if (state.view_modes.empty()) {
    settings.view_modes = std::nullopt;
  } else {
    Json modes = Json::object();
    for (const auto& [path, mode] : state.view_modes.pairs()) modes[path] = mode;
    settings.view_modes = std::move(modes);
  }
  settings.keymap = keymap_entries_to_json(state.keymap.entries);
  if (settings.window) settings.window->dark = is_dark_theme(state);
  return settings;
}

void save_settings(Shell& shell) {
  // The load said why when it turned saves off.
  if (!shell.settings_saves_allowed) return;
  // The snapshot is taken under the write lock: a save that took an older one and wrote more
  // slowly would otherwise rename it over the newer file of a save that came after it.
  const auto writing = lock(shell.settings_write_lock);
  const AppSettings snapshot = settings_snapshot(*lock(shell.state));
  if (auto written = write_settings_file(shell.settings_path, snapshot); !written) {
    log::warn(log_target, "Cannot save settings: {}", written.error().display());
  }
}

namespace {

// The save signal's channel, on the monotonic clock.
class ChannelSignals final : public SaveSignals {
 public:
  explicit ChannelSignals(Receiver<Signal> receiver) : receiver_(std::move(receiver)) {}
  bool wait() override { return receiver_.recv().has_value(); }
  RecvStatus wait_for(std::chrono::milliseconds timeout) override {
    RecvStatus status = RecvStatus::Ok;
    (void)receiver_.recv_for(timeout, &status);
    return status;
  }

 private:
  Receiver<Signal> receiver_;
};

}  // namespace

void run_settings_saver(SaveSignals& signals, const std::function<void()>& save) {
  while (signals.wait()) {
    RecvStatus status = RecvStatus::Ok;
    while (status == RecvStatus::Ok) status = signals.wait_for(settings_save_quiet);
    save();
    if (status == RecvStatus::Disconnected) return;
  }
}

void settings_saver_thread(std::shared_ptr<Shell> shell, Receiver<Signal> signals) {
  ChannelSignals channel(std::move(signals));
  run_settings_saver(channel, [&] { save_settings(*shell); });
}

}  // namespace tv::app
