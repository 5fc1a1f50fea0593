/*
 * Gets a tab's text from the page in two requests, a flush and then a read, once the page has
 * loaded. The order matters: a read sent first could miss edits that are still pending. The first
 * failure ends the chain and is returned, and the quiet form turns it into a log line.
 */
#include "app/editor/editor_text.h"

#include <fmt/format.h>

#include "app/editor/editor_requests.h"
#include "core/base/log.h"
#include "core/documents/document_file.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {
constexpr std::string_view log_target = "tessaravine_lib::shell";
}  // namespace

// The limit applies to each of the three waits, so with 30 s a call can take about 90 s.
std::expected<std::string, ControlError> editor_read_text(Shell& shell, std::string_view tab_id,
                                                          std::chrono::seconds timeout) {
  if (!wait_page_ready(shell.editor, timeout)) {
    ControlError error = control_error_from_key("native.shell.the_editor_did_not_load");
    error.code = ErrorCode::EditorTimeout;
    return std::unexpected(std::move(error));
  }
  if (auto flushed = editor_request(shell.editor, tab_id, "flush", std::nullopt, timeout); !flushed) {
    return std::unexpected(std::move(flushed.error()));
  }
  auto read = editor_request(shell.editor, tab_id, "read", std::nullopt, timeout);
  if (!read) return std::unexpected(std::move(read.error()));
  // For an answer that is no object, end() stands for "not found", so both cases meet in one
  // check.
  const auto text = read->is_object() ? read->find("text") : read->end();
  if (text == read->end() || !text->is_string()) {
    // Like a silent editor: the empty text in its place would empty the file on a save.
    return std::unexpected(control_error(ErrorCode::EditorTimeout, "The editor sent no text."));
  }
  return normalize_line_endings(text->get<std::string>());
}

std::optional<std::string> read_editor_text_quiet(Shell& shell, std::string_view tab_id, std::chrono::seconds timeout) {
  auto text = editor_read_text(shell, tab_id, timeout);
  if (!text) {
    log::info(log_target, "Flush and read failed for {}: {}", tab_id, text.error().message);
    return std::nullopt;
  }
  return std::move(*text);
}

}  // namespace tv::app
