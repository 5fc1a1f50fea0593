#include "app/editor/page_start.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/settings/settings_messages.h"
#include "app/shell/document_shell.h"
#include "app/start/system_language.h"
#include "app/start/test_hooks.h"
#include "app/start/version.h"
#include "app/updates/update_state.h"
#include "app/window/appearance.h"
#include "core/base/sync.h"
#include "core/documents/document_file.h"
#include "core/documents/tab_write.h"
#include "core/settings/keymap.h"

namespace tv::app {

namespace {

constexpr std::string_view host_platform = "linux";
constexpr std::string_view file_url_base = "tessaravinefile://localhost/";

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json host_message(Shell& shell) {
  Json host = Json::object();
  host["type"] = "host";
  host["platform"] = host_platform;
  host["version"] = app_version_text();
  host["fileUrlBase"] = file_url_base;
  host["instance"] = optional_text(shell.instance);
  host["locale"] = optional_text(first_preferred_language());
  host["updatedFrom"] = optional_text(shell.updated_from);
  host["privacyNoticeSeen"] = *lock(shell.privacy_notice_seen);
  // The host answers every `changed` that carries a sequence number with `written` or
  // `writeFailed`.
  host["writeAcks"] = true;
  return host;
}

// Every field of a tab that a write or a read changes. A file read without the main lock is
// the tab's content only when none of them moved meanwhile: a write that finishes in between
// leaves the text read from disk as it was and moves only the others.
struct TabTexts {
  std::optional<std::string> disk_text;
  std::optional<std::string> written_text;
  std::optional<std::string> failed_text;
  std::optional<std::string> requested_text;
  bool disk_text_latest = true;
  std::uint64_t writes = 0;
  friend bool operator==(const TabTexts&, const TabTexts&) = default;
};

TabTexts texts_of(const Tab& tab) {
  return TabTexts{.disk_text = tab.disk_text,
                  .written_text = tab.written_text,
                  .failed_text = tab.failed_text,
                  .requested_text = tab.requested_text,
                  .disk_text_latest = tab.disk_text_latest,
                  .writes = tab.writes};
}

struct TabCopy {
  std::string id;
  std::optional<std::string> path;
  TabTexts texts;
};

// Text the page has and the file may not: what is being written, or held back because its write
// failed or the file is gone. The file's content is not the tab's text then.
bool holds_text_off_disk(const TabTexts& texts) {
  return texts.requested_text || texts.failed_text;
}

// The newest text the tab knows, as the page last had it: what is being written, else what is
// held back, else whichever of the last written and the last read text came later.
std::string newest_text(const Tab& tab) {
  if (tab.requested_text) return *tab.requested_text;
  if (tab.failed_text) return *tab.failed_text;
  if (tab.written_text && !tab.disk_text_latest) return *tab.written_text;
  return tab.disk_text.value_or(std::string());
}

std::vector<TabCopy> copy_tabs(const ShellState& state) {
  std::vector<TabCopy> copies;
  for (const Tab& tab : state.tabs.tabs) copies.push_back(TabCopy{tab.id, tab.path, texts_of(tab)});
  return copies;
}

// The files of the tabs whose text can come from disk, by tab id. A file that cannot be read
// (gone, not a regular file, too large, not text) leaves its tab with what it holds.
std::map<std::string, DocumentRead> read_tab_files(const std::vector<TabCopy>& copies) {
  std::map<std::string, DocumentRead> reads;
  for (const TabCopy& copy : copies) {
    if (!copy.path || holds_text_off_disk(copy.texts)) continue;
    if (auto read = read_document_file(*copy.path)) reads.emplace(copy.id, std::move(*read));
  }
  return reads;
}

void send_open_tabs(Shell& shell, ShellState& state, const std::vector<TabCopy>& copies,
                    std::map<std::string, DocumentRead>& reads) {
  std::map<std::string, const TabCopy*> copy_of;
  for (const TabCopy& copy : copies) copy_of.emplace(copy.id, &copy);
  for (Tab& tab : state.tabs.tabs) {
    const std::optional<Json> recovery = disk_state_recovery(state, tab.path);
    const auto read = reads.find(tab.id);
    const auto copy = copy_of.find(tab.id);
    const bool unmoved = copy != copy_of.end() && copy->second->texts == texts_of(tab);
    const std::string text =
        read != reads.end() && unmoved ? record_disk_text(tab, std::move(read->second)) : newest_text(tab);
    tab.written_seq.reset();
    tab.pending_seq.reset();
    send_to_page(shell.editor, open_message(tab, text, recovery));
  }
  if (state.tabs.active) send_to_page(shell.editor, Json{{"type", "show"}, {"docId", *state.tabs.active}});
}

}  // namespace

void send_host_info(Shell& shell) {
  send_to_page(shell.editor, host_message(shell));
  *lock(shell.last_window_state) = std::nullopt;
  *lock(shell.last_tab_state) = std::nullopt;
  send_window_state(shell);
  send_to_page(shell.editor, update_state_message(shell));

  auto state = lock(shell.state);
  send_to_page(shell.editor, theme_message(*state));
  send_to_page(shell.editor, settings_message(*state));
  send_to_page(shell.editor, keymap_message(state->keymap));
  send_to_page(shell.editor, layout_message(*state));
  send_to_page(shell.editor, settings_changed_message(shell, *state));
  send_tab_state(shell, *state);
}

void on_page_ready(Shell& shell) {
  testing::on_page_ready_with_pause(shell, {});
}

void testing::on_page_ready_with_pause(Shell& shell, const std::function<void()>& between) {
  test_hooks::report_link(fmt::format("Link: the whole state goes to the page on {}", current_thread_name()));
  const std::vector<TabCopy> copies = copy_tabs(*lock(shell.state));
  auto reads = read_tab_files(copies);
  if (between) between();
  {
    auto state = lock(shell.state);
    send_open_tabs(shell, *state, copies, reads);
  }
  send_host_info(shell);
}

}  // namespace tv::app
