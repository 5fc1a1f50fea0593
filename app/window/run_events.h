#pragma once
// The handler of the application's events in the event loop: documents the desktop hands over,
// requests to quit, and a request to show the application again.

#include <memory>
#include <string>
#include <vector>

#include "app/framework/app.h"
#include "app/shell/shell.h"

namespace tv::app {

// On the main thread, for every event; returns at once. Documents that arrive before the setup
// has made the shell wait in the pending list; after it each event opens its own on a thread.
// An exit request with a code goes ahead; one without (the user, the desktop, SIGTERM) is held
// back and turned into the quit path, unless that runs already or there is no shell yet.
void on_run_event(const tvfw::AppHandle& app, tvfw::RunEvent& event);

// The local paths of the file URLs among `urls`, in order; other URLs are left out, and so are
// addresses and paths that are not valid UTF-8 (logged).
[[nodiscard]] std::vector<std::string> opened_urls_to_paths(const std::vector<std::string>& urls);

// Files that the system handed over before setup made the shell wait here; setup takes them
// (emptying the list) and opens them with the files of the command line.
void queue_pending_system_opens(std::vector<std::string> paths);
[[nodiscard]] std::vector<std::string> take_pending_system_opens();

// The body of "tessaravine-open-from-system": opens the paths with the focus and brings the
// window to the front; an empty untitled start tab then gives way to them.
void open_from_system_thread(std::vector<std::string> paths, std::shared_ptr<Shell> shell);

}  // namespace tv::app
