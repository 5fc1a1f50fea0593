/*
 * Reports a fatal start error in a fixed order: log line, message box, log flush, process exit.
 * The log comes first so that the error is on record even when no dialog plugin is there to show
 * it.
 */
#include "app/start/start_failure.h"

#include <unistd.h>

#include "app/framework/dialogs.h"
#include "core/base/log.h"
#include "core/i18n/translations.h"

namespace tv::app {

std::string_view web_view_failure_name(WebViewFailure kind) {
  switch (kind) {
    case WebViewFailure::RuntimeMissing: return "RuntimeMissing";
    case WebViewFailure::FolderInUse: return "FolderInUse";
    case WebViewFailure::Other: return "Other";
  }
  // Reached for a value outside the enumerators, which a cast can produce.
  return "Other";
}

void log_start_failure(WebViewFailure kind, std::string_view error) {
  log::error("tessaravine_lib::start_failure", "The window could not get its web view ({}): {}",
             web_view_failure_name(kind), error);
}

std::string start_failure_text(bool german) {
  return translate("native.start.could_not_start", german);
}

void show_start_failure(const tvfw::AppHandle& app, std::string_view error, bool german) {
  log_start_failure(WebViewFailure::Other, error);
  if (const auto dialogs = app.plugin<tvfw::DialogPlugin>()) {
    (void)dialogs->message({.title = "Tessaravine",
                            .text = start_failure_text(german),
                            .level = tvfw::MessageLevel::Error,
                            .buttons = {},
                            .parent = std::nullopt});
  }
  // `_exit` runs no exit handlers or static destructors, so log lines still buffered would be lost
  // without this flush.
  if (auto* logger = log::logger()) logger->flush();
  // Nothing is cleaned up: the end of the process releases what it held, the control lock too.
  _exit(101);
}

}  // namespace tv::app
