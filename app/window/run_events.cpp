#include "app/window/run_events.h"

#include <fmt/format.h>

#include "app/editor/editor_text.h"
#include "app/shell/close_tab.h"
#include "app/shell/document_shell.h"
#include "app/start/test_hooks.h"
#include "app/window/window_actions.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/base/unicode.h"
#include "core/base/url.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib";
// How long the start tab's text may take to come back from the page.
constexpr std::chrono::seconds start_tab_read_seconds{2};

Guarded<std::vector<std::string>>& pending_system_opens() {
  static Guarded<std::vector<std::string>> pending;
  return pending;
}

void on_opened(const tvfw::AppHandle& app, const std::vector<std::string>& urls) {
  auto shell = app.try_state<Shell>();
  log::info(log_target, "Open event with {} files, {}.", urls.size(), shell ? "app ready" : "before the setup");
  auto paths = opened_urls_to_paths(urls);
  if (!shell) {
    queue_pending_system_opens(std::move(paths));
    return;
  }
  if (paths.empty()) return;
  spawn_named_thread("tessaravine-open-from-system", [paths = std::move(paths), shell = std::move(shell)]() mutable {
    open_from_system_thread(std::move(paths), std::move(shell));
  });
}

void on_exit_requested(const tvfw::AppHandle& app, tvfw::RunEvent& event) {
  // The application ending itself (the quit work done, a restart) goes ahead.
  if (event.exit_code) return;
  // Before the setup there is no document whose text the quit path would keep.
  const auto shell = app.try_state<Shell>();
  if (!shell) return;
  // The quit work runs already and ends the process itself.
  if (shell->exiting.load()) return;
  event.prevent_exit();
  request_exit(app);
}

}  // namespace

std::vector<std::string> opened_urls_to_paths(const std::vector<std::string>& urls) {
  std::vector<std::string> paths;
  for (const auto& text : urls) {
    // Bytes that are not UTF-8, in the address or behind its escapes, read as text could name
    // another file ("notes%FF.md" would become "notes\uFFFD.md"), which the tab would then
    // read and write.
    std::optional<std::string> path;
    if (is_valid_utf8(text)) {
      const auto url = parse_url(text);
      if (!url) continue;
      path = file_url_bytes(*url);
      if (!path) continue;
    }
    if (!path || !is_valid_utf8(*path)) {
      log::warn(log_target, "The opened file {} is not valid UTF-8 and is skipped.", utf8_lossy(path ? *path : text));
      continue;
    }
    paths.push_back(std::move(*path));
  }
  return paths;
}

void queue_pending_system_opens(std::vector<std::string> paths) {
  auto pending = lock(pending_system_opens());
  pending->insert(pending->end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
}

std::vector<std::string> take_pending_system_opens() {
  return std::exchange(*lock(pending_system_opens()), {});
}

void open_from_system_thread(std::vector<std::string> paths, std::shared_ptr<Shell> shell) {
  std::optional<std::string> start_tab;
  {
    auto state = lock(shell->state);
    const auto& tabs = state->tabs.tabs;
    if (tabs.size() == 1 && !tabs.front().path) start_tab = tabs.front().id;
  }
  const auto opened = open_paths(*shell, paths, true, {});
  test_hooks::report_opened(*shell, fmt::format("Opened on {}", current_thread_name()), opened);
  activate_main_window(shell->app);
  if (!start_tab) return;
  const auto text = read_editor_text_quiet(*shell, *start_tab, start_tab_read_seconds);
  if (text && !text->empty()) return;
  if (lock(shell->state)->tabs.tabs.size() < 2) return;
  if (auto closed = try_close_tab(*shell, *start_tab, CloseBy::Agent); !closed) {
    log::warn(log_target, "Cannot close the start tab: {}", closed.error().message);
  }
}

void on_run_event(const tvfw::AppHandle& app, tvfw::RunEvent& event) {
  using Kind = tvfw::RunEvent::Kind;
  switch (event.kind) {
    case Kind::Opened: on_opened(app, event.urls); break;
    case Kind::ExitRequested: on_exit_requested(app, event); break;
    case Kind::Reopen: activate_main_window(app); break;
    case Kind::Ready:
    case Kind::LoopExit: break;
  }
}

}  // namespace tv::app
