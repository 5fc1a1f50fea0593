#pragma once
// Test support: a `Shell` with the given (by default empty) state on an application without a display, registered as
// that application's managed state. Its unsaved store is `unsaved_dir`: a test that keeps an
// untitled tab's text gives it a temporary folder.

#include <memory>
#include <string>
#include <utility>

#include "app/framework/testing.h"
#include "app/shell/shell.h"

namespace tv::app::testing {

inline std::shared_ptr<Shell> bare_shell(ShellState state = {}, std::string unsaved_dir = "/d/unsaved",
                                         tvfw::AppHandle app = tvfw::testing::detached_app()) {
  auto [sender, receiver] = make_channel<SpellRequest>();
  auto shell = std::make_shared<Shell>(ShellInit{.app = std::move(app),
                                                 .spell_requests = std::move(sender),
                                                 .state = std::move(state),
                                                 .settings_path = "/d/settings.json",
                                                 .unsaved_dir = std::move(unsaved_dir),
                                                 .documents_dir = "/d",
                                                 .instance = std::nullopt,
                                                 .updated_from = std::nullopt,
                                                 .privacy_notice_seen = "1.0.1",
                                                 .chrome = {}});
  shell->app.manage(shell);
  return shell;
}

// The messages waiting for the page.
inline std::vector<Json> queued_messages(Shell& shell) {
  return lock(shell.editor.link)->queue;
}

}  // namespace tv::app::testing
