#pragma once
// Test support: a `Shell` whose settings (and so its update folder) lie in a test's folder, with
// the given update mode, and the update messages it queued for the page.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/test_shell.h"
#include "app/updates/update_status.h"

namespace tv::app::testing {

inline std::shared_ptr<Shell> update_shell(const std::string& data_dir, std::optional<std::string> mode,
                                           InstallKind kind = InstallKind::ReadOnly) {
  auto [sender, receiver] = make_channel<SpellRequest>();
  ShellState state;
  state.settings.update_mode = std::move(mode);
  auto shell = std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                                 .spell_requests = std::move(sender),
                                                 .state = std::move(state),
                                                 .settings_path = data_dir + "/settings.json",
                                                 .unsaved_dir = data_dir + "/unsaved",
                                                 .documents_dir = data_dir,
                                                 .instance = std::nullopt,
                                                 .updated_from = std::nullopt,
                                                 .privacy_notice_seen = "1.0.1",
                                                 .chrome = {}});
  shell->app.manage(shell);
  // The install kind is decided here, not by where the test program lies.
  std::call_once(shell->install_kind_once, [] {});
  shell->install_kind = kind;
  return shell;
}

// The `updateState` messages queued so far.
inline std::vector<Json> update_messages(Shell& shell) {
  std::vector<Json> messages;
  for (auto& message : queued_messages(shell)) {
    if (message.value("type", "") == "updateState") messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace tv::app::testing
