#pragma once
// The one place where a failed start is shown to the user: when the main window cannot get its
// web view, the application cannot work at all.

#include <string>
#include <string_view>

#include "app/framework/app.h"

namespace tv::app {

// Written into the log line by name. This platform has only "Other": the web view's runtime is
// part of the system, and its data folder is never locked by another process.
enum class WebViewFailure { RuntimeMissing, FolderInUse, Other };

[[nodiscard]] std::string_view web_view_failure_name(WebViewFailure kind);

// Logs the failure with the framework's error text.
void log_start_failure(WebViewFailure kind, std::string_view error);

// The message box's text in the given language (its title is always "Tessaravine").
[[nodiscard]] std::string start_failure_text(bool german);

// Logs the failure, shows an error message box in the given language (even in a background
// start) and waits until the user dismisses it, then ends the process with status 101.
[[noreturn]] void show_start_failure(const tvfw::AppHandle& app, std::string_view error, bool german);

}  // namespace tv::app
