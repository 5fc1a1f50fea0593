#include "app/editor/page_inbound.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/editor/editor_requests.h"
#include "app/editor/page_handshake.h"
#include "app/editor/page_messages.h"
#include "app/editor/shell_calls.h"
#include "app/settings/settings_messages.h"
#include "app/shell/dialogs.h"
#include "app/shell/document_shell.h"
#include "app/shell/edits.h"
#include "app/shell/links.h"
#include "app/spell/spell_config.h"
#include "app/spell/spell_jobs.h"
#include "app/start/test_hooks.h"
#include "app/window/appearance.h"
#include "app/window/shortcuts.h"
#include "core/base/log.h"
#include "core/base/sync.h"

namespace tv::app {

namespace {

constexpr std::string_view web_target = "tessaravine_lib::web";
// What failed when an untitled tab's text could not be kept, as the log names it.
constexpr std::string_view unsaved_store_name = "the unsaved store";

// Runs the message's work on a thread "tessaravine-work" of its own, which is not waited for.
// A thread that cannot start loses the message (the thread start logs why).
void start_work_job(const std::shared_ptr<Shell>& shell, std::string_view kind,
                    std::move_only_function<void(Shell&)> body) {
  (void)spawn_named_thread("tessaravine-work", [shell, kind = std::string(kind), body = std::move(body)]() mutable {
    body(*shell);
    test_hooks::report(fmt::format("Work: {} ran on {}", kind, current_thread_name()));
  });
}

// One `changed`, on its document's queue.
void handle_change(Shell& shell, ChangedMessage change, std::uint64_t page_load) {
  std::optional<bool> has_file;
  {
    auto state = lock(shell.state);
    if (const Tab* tab = find_tab(state->tabs.tabs, change.doc_id)) has_file = tab->path.has_value();
  }
  DocumentOutcome outcome;
  if (has_file && *has_file) {
    // The text is a megabyte for a large document: moved along, never copied.
    outcome = apply_editor_change(shell, change.doc_id, std::move(change.text), change.seq, change.version);
  } else if (has_file) {
    auto state = lock(shell.state);
    keep_unsaved_text(shell, *state, change.doc_id, std::move(change.text));
    const Tab* tab = find_tab(state->tabs.tabs, change.doc_id);
    if (tab && tab->error) {
      outcome.event = DocumentEvent::WriteFailed{.tab_id = change.doc_id,
                                                 .path = std::string(unsaved_store_name),
                                                 .error = tab->error->message,
                                                 .os_code = std::nullopt,
                                                 .ack_seq = change.seq};
    } else if (change.seq) {
      outcome.event = DocumentEvent::Written{.tab_id = change.doc_id, .seq = *change.seq};
    }
  }
  {
    auto state = lock(shell.state);
    send_tab_state(shell, *state);
  }
  handle_doc_outcome(shell, outcome, page_load);
  test_hooks::report(fmt::format("Change: {} ran on {}", change.doc_id, current_thread_name()));
}

struct Dispatch {
  const std::shared_ptr<Shell>& shell;
  // The page load that sent the message; the answers of work begun for it go to it alone.
  std::uint64_t page_load;

  void operator()(ReadyMessage&) const { handle_ready(*shell); }

  void operator()(PaletteMessage& message) const {
    if (!message.palette) {
      log::warn(web_target, "Bad palette from the editor.");
      return;
    }
    auto state = lock(shell->state);
    state->settings.palette = std::move(*message.palette);
    broadcast_theme(*shell, *state);
  }

  void operator()(ShortcutMessage& message) const {
    start_work_job(shell, "shortcut", [key = std::move(message.key)](Shell& owner) { run_shortcut(owner, key); });
  }

  void operator()(ZoomMessage& message) const { zoom_step(*shell, message.step); }

  void operator()(ResponseMessage& message) const { route_response(shell->editor, std::move(message)); }

  void operator()(ChangedMessage& message) const {
    const std::string doc_id = message.doc_id;
    (void)shell->changes.post(doc_id, [shell = shell, change = std::move(message), load = page_load]() mutable {
      handle_change(*shell, std::move(change), load);
    });
  }

  void operator()(DirtyMessage& message) const {
    auto state = lock(shell->state);
    Tab* tab = find_tab(state->tabs.tabs, message.doc_id);
    if (!tab) return;
    tab->dirty = message.dirty;
    // An untitled tab that was ever dirty is no longer a pristine one.
    if (!tab->path && message.dirty) tab->had_text = true;
    send_tab_state(*shell, *state);
  }

  void operator()(OpenLinkMessage& message) const {
    start_work_job(shell, "openLink", [link = std::move(message)](Shell& owner) {
      follow_link(owner, link.kind, link.doc_id, link.target);
    });
  }

  void operator()(ViewStateMessage& message) const {
    auto state = lock(shell->state);
    Tab* tab = find_tab(state->tabs.tabs, message.doc_id);
    if (!tab) return;
    tab->view_state = std::move(message.state);
    // Only a tab that the next run can find again keeps its view in the settings.
    if (document_key(*tab)) schedule_settings_save(*shell);
  }

  void operator()(SpellMessage& message) const {
    start_work_job(shell, "spell", [request = std::move(message), load = page_load](Shell& owner) {
      check_spelling_job(owner, load, request);
    });
  }

  void operator()(SpellSuggestMessage& message) const {
    start_work_job(shell, "spellSuggest", [request = std::move(message), load = page_load](Shell& owner) {
      suggest_job(owner, load, request);
    });
  }

  void operator()(SpellAddMessage& message) const {
    auto state = lock(shell->state);
    auto& words = state->settings.spellcheck.words;
    if (std::ranges::find(words, message.word) != words.end()) return;
    words.push_back(std::move(message.word));
    spell_settings_changed(*shell, *state);
  }

  void operator()(SpellIgnoreMessage& message) const {
    // Kept for this run only: the list is never saved, and a word may be in it twice.
    lock(shell->state)->ignored_words.push_back(message.word);
    ignore_word(*shell, std::move(message.word));
    send_to_page(shell->editor, Json{{"type", "spellChanged"}});
  }

  // This host draws no window controls in the page, so their place changes nothing.
  void operator()(CaptionRectMessage&) const {}

  void operator()(ContentWidthMessage& message) const {
    auto state = lock(shell->state);
    store_content_width(*shell, *state, message.width, true);
  }

  void operator()(DialogResultMessage& message) const {
    deliver_dialog_result(*shell, message.dialog_id, message.choice);
  }

  void operator()(ShellCallMessage& message) const {
    ShellCallJob job{.method = std::move(message.method),
                     .params = std::move(message.params),
                     .call_id = std::move(message.call_id),
                     .page_load = page_load};
    start_work_job(shell, "shellCall", [job = std::move(job)](Shell& owner) { run_shell_call(owner, job); });
  }
};

}  // namespace

void handle_page_message(const std::shared_ptr<Shell>& shell, const Json& message) {
  auto read = read_page_message(message);
  if (!read) return;
  std::visit(Dispatch{shell, current_page_load(shell->editor)}, *read);
}

}  // namespace tv::app
