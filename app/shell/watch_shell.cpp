#include "app/shell/watch_shell.h"

#include <algorithm>

#include "app/shell/document_shell.h"
#include "core/base/log.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

class AppWatchShell final : public WatchShell {
 public:
  explicit AppWatchShell(Shell& shell) : shell_(shell) {}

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
  message["ackSeq"] = outcome.written_seq ? Json(*outcome.written_seq) : Json(nullptr);
  if (std::ranges::find(closing, outcome.tab_id) != closing.end()) message["reason"] = "close";
  send_to_page(shell.editor, std::move(message));
}

void handle_doc_outcome(Shell& shell, const WatchOutcome& outcome) {
  (void)shell;
  if (const auto* message = std::get_if<TabMessage>(&outcome)) {
    log::warn(log_target, "Tab {}: {}", message->tab_id, message->error.message);
  }
  // Writing a failed text again comes with the document shell's writes; until then the text
  // stays in the tab.
}

void watch_shell_thread(std::shared_ptr<Shell> shell, Receiver<std::string> changed) {
  AppWatchShell watch_shell(*shell);
  watcher_event_loop(std::move(changed), watch_shell);
}

}  // namespace tv::app
