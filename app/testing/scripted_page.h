#pragma once
// Test support: a page that answers the host's `flush` and `read` requests on a thread of its
// own, per tab as the test scripts it (a text, a read answer without one, or silence), and keeps
// every other message it gets.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/editor/editor_requests.h"
#include "app/editor/page_messages.h"
#include "app/framework/testing.h"
#include "app/shell/dialogs.h"
#include "app/shell/shell.h"
#include "app/testing/fake_page.h"
#include "core/base/sync.h"
#include "core/documents/pane_layout.h"
#include "core/documents/unsaved_store.h"
#include "core/testing/files.h"

namespace tv::app::testing {

class ScriptedPage {
 public:
  enum class Reply { Text, NoText, Silent };

  // Loads the page into the shell's editor link and starts answering.
  explicit ScriptedPage(Shell& shell) : shell_(shell) {
    load_page(shell.editor, page_);
    thread_ = std::thread([this] { run(); });
  }
  ScriptedPage(const ScriptedPage&) = delete;
  ScriptedPage& operator=(const ScriptedPage&) = delete;
  ~ScriptedPage() {
    stop_ = true;
    thread_.join();
  }

  // The tab's read answers {text}; a tab without a script stays silent.
  void answer(const std::string& tab_id, std::string text) {
    lock(script_)->emplace(tab_id, Script{Reply::Text, std::move(text)});
  }
  void answer_without_text(const std::string& tab_id) { lock(script_)->emplace(tab_id, Script{Reply::NoText, {}}); }

  // Every in-page dialog is answered `choice`; without one (the default) dialogs stay unanswered.
  void answer_dialogs(std::optional<std::string> choice) { *lock(dialog_choice_) = std::move(choice); }

  // Called on the page's thread with the operation and the tab id of every request it gets.
  void on_request(std::function<void(const std::string&, const std::string&)> seen) {
    *lock(on_request_) = std::move(seen);
  }

  // Whether a message other than a request matches, waiting a while for it to come: the page
  // reads what the host sent on its own thread.
  template <class Match>
  bool wait_for(Match match) {
    for (int tries = 0; tries < 500; ++tries) {
      {
        auto messages = lock(messages_);
        if (std::ranges::any_of(*messages, match)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The messages other than requests, in order; taken out.
  std::vector<Json> take_messages() { return std::exchange(*lock(messages_), {}); }
  // The requests of this operation the page got.
  [[nodiscard]] int requests(std::string_view op) const { return op == "flush" ? flushes_.load() : reads_.load(); }

 private:
  struct Script {
    Reply reply = Reply::Silent;
    std::string text;
  };

  void run() {
    while (!stop_) {
      auto message = page_->next(std::chrono::seconds(1));
      if (!message) continue;
      if ((*message)["type"] == "dialog") {
        const std::optional<std::string> choice = *lock(dialog_choice_);
        const std::string id = message->value("dialogId", "");
        lock(messages_)->push_back(std::move(*message));
        if (choice) deliver_dialog_result(shell_, id, *choice);
        continue;
      }
      if ((*message)["type"] != "request") {
        lock(messages_)->push_back(std::move(*message));
        continue;
      }
      const std::string op = (*message)["op"];
      (op == "flush" ? flushes_ : reads_)++;
      if (auto seen = lock(on_request_); *seen) (*seen)(op, (*message)["docId"].get<std::string>());
      Script script;
      {
        auto scripts = lock(script_);
        if (auto found = scripts->find((*message)["docId"].get<std::string>()); found != scripts->end()) {
          script = found->second;
        }
      }
      if (script.reply == Reply::Silent) continue;
      Json answer{{"type", "response"}, {"reqId", (*message)["reqId"]}};
      answer["result"] = op == "read" && script.reply == Reply::Text ? Json{{"text", script.text}} : Json(nullptr);
      route_response(shell_.editor, std::get<ResponseMessage>(*read_page_message(answer)));
    }
  }

  Shell& shell_;
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
  Guarded<std::map<std::string, Script>> script_;
  Guarded<std::vector<Json>> messages_;
  Guarded<std::optional<std::string>> dialog_choice_;
  Guarded<std::function<void(const std::string&, const std::string&)>> on_request_;
  std::atomic<int> flushes_{0};
  std::atomic<int> reads_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A shell whose settings file ("settings.json") and unsaved store ("unsaved") lie in `folder`,
// registered as the managed state of an application without a display.
inline std::shared_ptr<Shell> shell_in_folder(const std::string& folder, ShellState state = {}) {
  if (state.panes.focused.empty()) state.panes = default_layout();
  auto [sender, receiver] = make_channel<SpellRequest>();
  auto shell = std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                                 .spell_requests = std::move(sender),
                                                 .state = std::move(state),
                                                 .settings_path = folder + "/settings.json",
                                                 .unsaved_dir = folder + "/unsaved",
                                                 .documents_dir = folder,
                                                 .instance = std::nullopt,
                                                 .updated_from = std::nullopt,
                                                 .privacy_notice_seen = "1.0.1",
                                                 .chrome = {}});
  shell->app.manage(shell);
  return shell;
}

// The copies in an unsaved store, in the order of their file names; none for a missing folder.
inline std::vector<UnsavedDoc> stored_copies(const std::string& folder) {
  std::vector<UnsavedDoc> copies;
  if (!std::filesystem::is_directory(folder)) return copies;
  for (const std::string& name : tv::testing::names_in(folder)) {
    auto bytes = tv::testing::read_file(folder + "/" + name);
    if (!bytes) continue;
    auto doc = read_unsaved_doc(*bytes);
    if (!doc) continue;
    doc->key = std::filesystem::path(name).stem();
    copies.push_back(std::move(*doc));
  }
  return copies;
}

}  // namespace tv::app::testing
