#pragma once
// Seams for the end-to-end tests, off unless the environment asks for them:
//   TESSARAVINE_TEST_HOOKS  a comma list of hooks: "page" (the page command `test_hook`),
//                           "fail-context" (building the configuration context fails),
//                           "fail-web-view" (the main window cannot get its web view),
//                           "console" (the page's console messages go to standard output),
//                           "link" (what the editor link does with each message, by its type
//                           and docId, and on which thread the page's state is sent again)
//   TESSARAVINE_TEST_ASSETS a folder whose files are served in place of the built-in page (its
//                           "script-src.txt" lists sources added to the pages' script-src)
//   TESSARAVINE_TEST_OPEN   URLs, one a line, that the desktop hands over before the setup

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/framework/app.h"
#include "app/shell/shell.h"

namespace tv::app::test_hooks {

[[nodiscard]] bool enabled(std::string_view hook);

// The assets of TESSARAVINE_TEST_ASSETS, or nothing when it is not set.
[[nodiscard]] std::unique_ptr<tvfw::Assets> folder_assets();

// `handler` with the page command `test_hook` in front of it when the "page" hook is on:
//   {"action": "log", "text": t}             logs "Page: t"
//   {"action": "flood", "channel": c, "senders": n, "count": m}
//                                           n threads each send m messages
//                                           {"type": "flood", "sender": i, "seq": j} on c
//   {"action": "menu", "items": [{"id", "label", "accelerator"}]}
//                                           sets a one-menu bar "Test" of action items
//   {"action": "clipboard", "text": t}       writes t to the clipboard, answers what it reads
//   {"action": "dialog", "title", "text", "buttons": [...]}
//                                           shows a message, answers the chosen index or null
//   {"action": "open", "urls": [...]}       the desktop hands the URLs over (an open event)
//   {"action": "systemTitleBar", "on": b}    sets the setting and applies it to the window
//   {"action": "terminate", "docId": id}     ends the page's web process as a crash would, then
//                                           sends {"type": "show", "docId": id} for the old page
//   {"action": "linkFlood", "senders": n, "count": m}
//                                           n threads and the main thread each send m messages
//                                           {"type": "show", "docId": "f<sender>-<seq>"} through
//                                           the editor link at once (the main thread is sender
//                                           n); answers once all are sent
[[nodiscard]] tvfw::InvokeHandler with_page_hooks(tvfw::InvokeHandler handler);

// `handler` behind a log line "Menu: <id>" for every menu event when the "page" hook is on.
[[nodiscard]] tvfw::MenuEventHandler with_menu_hooks(tvfw::MenuEventHandler handler);

// `handler` behind a log line "Window: <event>" for every window event when the "page" hook is
// on ("Resized 1100x760", "Moved 90,20", "Focused true", "State 2/2", ...).
[[nodiscard]] tvfw::WindowEventHandler with_window_hooks(tvfw::WindowEventHandler handler);

// Logs `text` when the "page" hook is on: what the handlers did, for the tests to follow.
void report(std::string_view text);

// Logs `text` when the "link" hook is on.
void report_link(std::string_view text);

// Logs "<what>: " and the paths of the tabs `ids` (an untitled tab by its id) when the "page"
// hook is on: what an open made of the files.
void report_opened(Shell& shell, std::string_view what, const std::vector<std::string>& ids);

// Hands the URLs of TESSARAVINE_TEST_OPEN over as an open event queued before the setup.
void hand_over_start_urls(const tvfw::AppHandle& app);

}  // namespace tv::app::test_hooks
