/*
 * Connects the file watcher to the shell. The event loop works through AppWatchShell, which lends
 * it the tabs under the main lock and takes its outcomes once that lock is free. An outcome is
 * either a held-back text to write to a file that returned, or an error to log and show. Writing
 * takes the write lock first and the main lock only around the steps that touch the tabs.
 */
#include "app/shell/watch_shell.h"

#include <algorithm>

#include "app/shell/document_shell.h"
#include "app/shell/edits.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

class AppWatchShell final : public WatchShell {
 public:
  explicit AppWatchShell(Shell& shell) : shell_(shell) {}

  // The locked view lives only for this call, so work must not keep a reference to it. Nor may
  // work call handle_doc_outcome, which takes the write lock and must do so before the main lock.
  void with_main_lock(const std::function<void(WatchShell::Locked&)>& work) override {
    auto state = lock(shell_.state);
    LockedState locked(shell_, *state);
    work(locked);
  }
  void handle_doc_outcome(const WatchOutcome& outcome) override { app::handle_doc_outcome(shell_, outcome); }

 private:
  class LockedState final : public WatchShell::Locked {
   public:
    LockedState(Shell& shell, ShellState& state) : shell_(shell), state_(state) {}
    std::vector<Tab>& tabs() override { return state_.tabs.tabs; }
    const std::vector<std::string>& closing() override { return state_.closing; }
    void send_tab_state() override { app::send_tab_state(shell_, state_); }
    void send_external_text(std::span<const std::string> closing, const DocumentEvent::External& outcome) override {
      app::send_external_text(shell_, closing, outcome);
    }

   private:
    Shell& shell_;
    ShellState& state_;
  };

  Shell& shell_;
};

}  // namespace

void send_external_text(Shell& shell, std::span<const std::string> closing, const DocumentEvent::External& outcome) {
  Json message = Json::object();
  message["type"] = "external";
  message["docId"] = outcome.tab_id;
  message["text"] = outcome.text;
  message["version"] = outcome.version;
  // The key is in each message, null while there is no written number; reason is added only for a
  // closing tab.
  message["ackSeq"] = outcome.written_seq ? Json(*outcome.written_seq) : Json(nullptr);
  if (std::ranges::find(closing, outcome.tab_id) != closing.end()) message["reason"] = "close";
  send_to_page(shell.editor, std::move(message));
}

namespace {

// The text a deleted file's tab held back goes to the file that came back with a text the tab
// knows; the page then hears of it as of any write.
void write_pending(Shell& shell, const WritePending& pending) {
  DocumentOutcome further;
  {
    // Held across the whole write, while the main lock is released during the disk access so that
    // other threads can use the shell.
    auto writing = lock(shell.write_lock);
    WriteJob job;
    {
      auto state = lock(shell.state);
      Tab* tab = find_tab(state->tabs.tabs, pending.tab_id);
      if (!tab) return;
      // The held text may be gone by now. Nothing is written then, but changed tab flags still
      // have to reach the page.
      if (!tab->failed_text || !tab->path) {
        send_tab_state(shell, *state);
        return;
      }
      // The number goes with this write: a later failure must not acknowledge it twice.
      const std::optional<std::uint64_t> seq = std::exchange(tab->pending_seq, std::nullopt);
      job = make_write_job(*tab, *tab->path, *tab->failed_text, pending.format, WriteKind::Rewrite, seq);
    }
    const WriteOutcome written = write_document_file(job);
    auto state = lock(shell.state);
    // Looked up again, because the tab may have closed or moved in the list while the main lock
    // was free.
    Tab* tab = find_tab(state->tabs.tabs, pending.tab_id);
    if (!tab) return;
    further = finish_document_write(*tab, job, written);
    if (const auto* external = further.as<DocumentEvent::External>()) {
      send_external_text(shell, state->closing, *external);
      // Already sent above, so the event is cleared to keep the handler below from acting on it
      // again.
      further.event = std::monostate{};
    }
  }
  {
    // Sent before the outcome, so the page learns that the file is back before it gets the written
    // number.
    auto state = lock(shell.state);
    send_tab_state(shell, *state);
  }
  handle_doc_outcome(shell, further, current_page_load(shell.editor));
}

}  // namespace

void handle_doc_outcome(Shell& shell, const WatchOutcome& outcome) {
  if (const auto* pending = std::get_if<WritePending>(&outcome)) {
    write_pending(shell, *pending);
    return;
  }
  const auto& message = std::get<Message>(outcome);
  log::warn(log_target, "Tab {}: {}", message.tab_id, message.error.message);
  // The thread uses the owner it captured, since the shell reference may not outlast this call.
  // Without an owner only the log line remains.
  if (auto owner = shell.app.try_state<Shell>()) {
    // The spawn function logs a thread that cannot start; the message is then not shown.
    (void)spawn_named_thread("tessaravine-message", [owner, text = control_error_text(message.error)] {
      show_cannot_open(*owner, text);
    });
  }
}

void look_at_changed_path(Shell& shell, std::string_view path) {
  AppWatchShell watch_shell(shell);
  handle_changed_path(watch_shell, path, [](std::string_view file) { return read_document_file(file); });
}

// The shared pointer keeps the shell alive for the whole loop, as the adapter holds just a
// reference.
void watch_shell_thread(std::shared_ptr<Shell> shell, Receiver<std::string> changed) {
  AppWatchShell watch_shell(*shell);
  watcher_event_loop(std::move(changed), watch_shell);
}

}  // namespace tv::app
