/*
 * Adds test behaviour to the running program when environment variables ask for it, and otherwise
 * hands back or does nothing. The with_ wrappers test the "page" hook once, when they are called,
 * and put logging or dispatch in front of a handler; the report functions test their hook on each
 * call. A page command `test_hook` goes through run_page_hook, which picks one function by the
 * "action" string, and that function resolves or rejects the invoke. hold_writes and
 * wait_while_writes_held meet in one process-wide flag, while the editor and title bar actions
 * work on the managed Shell.
 */
#include "app/start/test_hooks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <condition_variable>
#include <latch>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/editor/editor_requests.h"
#include "app/framework/clipboard.h"
#include "app/framework/dialogs.h"
#include "app/window/appearance.h"
#include "app/window/window_actions.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"

namespace tv::app::test_hooks {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::test_hooks";
// Both limits are inclusive. The rejection texts spell them out as 64 and 16 MB, so a change here
// needs a change there.
constexpr int flood_sender_limit = 64;
constexpr int flood_pad_limit = 16 * 1024 * 1024;

class FolderAssets final : public tvfw::Assets {
 public:
  explicit FolderAssets(std::string folder) : folder_(std::move(folder)) {}

  std::optional<std::string> get(std::string_view key) const override {
    // Keys come from the page: none may leave the folder.
    if (!key.starts_with('/') || key.find("/..") != std::string_view::npos) return std::nullopt;
    // O_NONBLOCK keeps a FIFO under the name from holding up the open, and O_NOFOLLOW makes the
    // open fail when the last part of the path is a symbolic link.
    auto fd = sys::open(folder_ + std::string(key), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd) return std::nullopt;
    auto info = sys::fstat(fd->get());
    // Examined through the open descriptor, so the file that was checked is the file that is read.
    // Folders, pipes and devices count as missing.
    if (!info || !S_ISREG(info->st_mode)) return std::nullopt;
    auto bytes = sys::read_all(fd->get());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }
  // The folder's "script-src.txt" adds sources to its pages' script-src, one per line: a
  // sandboxed frame has an opaque origin, which 'self' does not match.
  std::vector<std::string> csp_hashes(std::string_view) const override {
    std::vector<std::string> sources;
    const auto text = get("/script-src.txt");
    if (!text) return sources;
    std::string_view rest = *text;
    while (!rest.empty()) {
      // Without a further newline `end` is npos and the line is all that remains. "a\n\nb" gives
      // "a" and "b": the empty line in between is skipped.
      const auto end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (!line.empty()) sources.emplace_back(line);
      // Must come before the prefix is removed: npos + 1 wraps to 0, which would remove nothing
      // and repeat the last line for ever.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return sources;
  }

 private:
  std::string folder_;
};

// Answers once the threads are started, not once they are done, so messages may still arrive after
// the answer. Each sender counts its own `seq` upwards, but the senders interleave freely. A count
// of 0 is accepted and sends nothing.
void flood(const tvfw::Invoke& invoke) {
  const auto channel = invoke.channel_arg("channel");
  const tvfw::Json& args = invoke.args();
  const int senders = args.value("senders", 0);
  const int count = args.value("count", 0);
  if (!channel || senders < 1 || senders > flood_sender_limit || count < 0) {
    invoke.reject("flood needs a channel, 1 to 64 senders and a count.");
    return;
  }
  for (int sender = 0; sender < senders; ++sender) {
    // The thread may outlive this call and its invoke, so it gets its own copy of the channel.
    spawn_named_thread(fmt::format("tessaravine-test-flood-{}", sender), [channel = *channel, sender, count] {
      for (int seq = 0; seq < count; ++seq) {
        channel.send(tvfw::Json{{"type", "flood"}, {"sender", sender}, {"seq", seq}});
      }
    });
  }
  invoke.resolve(nullptr);
}

// Builds the whole menu before setting it: the first item that cannot be made rejects the command
// and leaves the menu bar as it was.
void set_test_menu(const tvfw::Invoke& invoke) {
  tvfw::Submenu menu{"Test", {}, false};
  for (const tvfw::Json& entry : invoke.args().value("items", tvfw::Json::array())) {
    std::optional<std::string> accelerator;
    // `entry` is const, and indexing a const object by a key it lacks is not allowed, hence
    // `contains` first. An accelerator that is not a string counts as none.
    if (entry.contains("accelerator") && entry["accelerator"].is_string()) accelerator = entry["accelerator"];
    auto item = tvfw::action_item(entry.value("id", ""), entry.value("label", ""), true, accelerator);
    if (!item) {
      invoke.reject(item.error());
      return;
    }
    menu.items.push_back(std::move(*item));
  }
  auto set = invoke.app().set_menu_bar(tvfw::MenuBar{{std::move(menu)}});
  if (set) {
    invoke.resolve(nullptr);
  } else {
    invoke.reject(set.error());
  }
}

void use_clipboard(const tvfw::Invoke& invoke) {
  auto clipboard = invoke.app().plugin<tvfw::ClipboardPlugin>();
  if (!clipboard) {
    invoke.reject("The clipboard plugin is not registered.");
    return;
  }
  // The write comes first, so the answer shows what a reader finds afterwards. A failed write
  // rejects, while a failed read resolves with null.
  if (auto written = clipboard->write_text(invoke.args().value("text", "")); !written) {
    invoke.reject(written.error());
    return;
  }
  const auto text = clipboard->read_text();
  invoke.resolve(text ? tvfw::Json(*text) : tvfw::Json(nullptr));
}

void show_dialog(const tvfw::Invoke& invoke) {
  auto dialogs = invoke.app().plugin<tvfw::DialogPlugin>();
  if (!dialogs) {
    invoke.reject("The dialog plugin is not registered.");
    return;
  }
  const tvfw::Json& args = invoke.args();
  tvfw::MessageDialogSpec spec;
  spec.title = args.value("title", "");
  spec.text = args.value("text", "");
  spec.buttons = args.value("buttons", std::vector<std::string>{});
  const auto chosen = dialogs->message(std::move(spec));
  // Tests whether there is a choice, not its value: index 0 is answered as 0, and null means that
  // nothing was chosen.
  invoke.resolve(chosen ? tvfw::Json(*chosen) : tvfw::Json(nullptr));
}

// Splits at newlines and drops empty lines: "a\n\nb\n" gives "a" and "b". An `end` of 0 is an
// empty line, and npos is a last line without a newline.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end != 0) lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void end_web_process(const tvfw::Invoke& invoke) {
  const auto shell = invoke.app().try_state<Shell>();
  const auto window = main_window(invoke.app());
  if (!shell || !window) {
    invoke.reject("terminate needs the shell and the main window.");
    return;
  }
  // The process has to end before the message below is sent. If ending it fails, the command
  // rejects and nothing is sent.
  if (auto ended = window->terminate_web_process(); !ended) {
    invoke.reject(ended.error());
    return;
  }
  // Meant for the page that is gone: the page that loads next must never receive it.
  send_to_page(shell->editor, tvfw::Json{{"type", "show"}, {"docId", invoke.args().value("docId", "old-page")}});
  invoke.resolve(nullptr);
}

// What a change of the `systemTitleBar` setting does to the window, before the settings dialog
// can make one.
void set_system_title_bar(const tvfw::Invoke& invoke) {
  const auto shell = invoke.app().try_state<Shell>();
  const tvfw::Json& args = invoke.args();
  if (!shell || !args.contains("on") || !args["on"].is_boolean()) {
    invoke.reject("systemTitleBar needs the shell and a boolean on.");
    return;
  }
  // The lock lives only for this statement, so the state is unlocked again when
  // apply_title_bar_setting runs.
  lock(shell->state)->settings.system_title_bar = args["on"].get<bool>();
  apply_title_bar_setting(*shell);
  invoke.resolve(nullptr);
}

// Unlike flood, this answers only after every sender has finished. It blocks its thread until the
// main thread has done its share, so it relies on page commands running on another thread.
void flood_link(const tvfw::Invoke& invoke) {
  const auto shell = invoke.app().try_state<Shell>();
  const tvfw::Json& args = invoke.args();
  const int senders = args.value("senders", 0);
  const int count = args.value("count", 0);
  // Each message may carry this many bytes more, as a document's text does.
  const int pad = args.value("pad", 0);
  if (!shell || senders < 1 || senders > flood_sender_limit || count < 0 || pad < 0 || pad > flood_pad_limit) {
    invoke.reject("linkFlood needs the shell, 1 to 64 senders, a count and a pad of at most 16 MB.");
    return;
  }
  // One count for each thread and one for the main thread: with 4 senders the latch starts at 5,
  // threads are senders 0 to 3 and the main thread is sender 4. It is shared because a sender may
  // still be inside count_down when the wait below returns and this function ends.
  const auto done = std::make_shared<std::latch>(senders + 1);
  const auto send_all = [shell, count, pad, done](int sender) {
    for (int seq = 0; seq < count; ++seq) {
      tvfw::Json message{{"type", "show"}, {"docId", fmt::format("f{}-{}", sender, seq)}};
      if (pad > 0) message["pad"] = std::string(static_cast<std::size_t>(pad), 'x');
      send_to_page(shell->editor, std::move(message));
    }
    done->count_down();
  };
  for (int sender = 0; sender < senders; ++sender) {
    if (!spawn_named_thread(fmt::format("tessaravine-test-flood-{}", sender),
                            [send_all, sender] { send_all(sender); })) {
      // No thread will run this sender's share, so its count is taken here. Otherwise the wait
      // below would never end.
      done->count_down();
    }
  }
  invoke.app().run_on_main([send_all, senders] { send_all(senders); });
  done->wait();
  invoke.resolve(nullptr);
}

// How long the editor request of the "editor" hook waits, as an agent's call will.
constexpr std::chrono::seconds editor_hook_timeout{10};

// Its own thread: the page's answer comes as a page command, on the thread that runs this hook.
void run_editor_request(const tvfw::Invoke& invoke) {
  const auto shell = invoke.app().try_state<Shell>();
  const tvfw::Json& args = invoke.args();
  if (!shell || !args.contains("docId") || !args["docId"].is_string() || !args.contains("op") ||
      !args["op"].is_string()) {
    invoke.reject("editor needs the shell, a docId and an op.");
    return;
  }
  // Stays empty when the page gave no "args", which keeps that case apart from "args" given as
  // JSON null.
  std::optional<Json> request_args;
  if (args.contains("args")) request_args = args["args"];
  // Everything is captured by value, since `args` refers into an invoke that may be gone while the
  // thread still waits for the editor.
  auto work = [shell, invoke, doc_id = args["docId"].get<std::string>(), op = args["op"].get<std::string>(),
               request_args = std::move(request_args)] {
    const auto answer = editor_request(shell->editor, doc_id, op, request_args, editor_hook_timeout);
    // A failed or timed out request still resolves, as {"error": message}, so a test can examine
    // it. Rejection is left for bad arguments and a thread that did not start.
    invoke.resolve(answer ? tvfw::Json{{"result", *answer}} : tvfw::Json{{"error", answer.error().message}});
  };
  if (!spawn_named_thread("tessaravine-test-editor", std::move(work))) invoke.reject("no thread for the request");
}

// `held` is read and changed under its own lock, and `changed` is notified after each change, so a
// waiting write sees the new value.
struct WriteHold {
  Guarded<bool> held{false};
  std::condition_variable changed;
};

WriteHold& write_hold() {
  // Made on first use and kept until the program exits, so the page command and the waiting writes
  // share the same flag whichever comes first.
  static WriteHold hold;
  return hold;
}

void hold_writes(const tvfw::Invoke& invoke) {
  // A command without "hold" releases the writes.
  const bool hold = invoke.args().value("hold", false);
  WriteHold& writes = write_hold();
  *lock(writes.held) = hold;
  // Wakes all waiting writes, as several may be held at once. After a hold they find the flag
  // still set and go on waiting.
  writes.changed.notify_all();
  log::info(log_target, "Writes {}", hold ? "held" : "go on");
  invoke.resolve(nullptr);
}

void run_page_hook(const tvfw::Invoke& invoke) {
  const tvfw::Json& args = invoke.args();
  // `value` throws on JSON that is not an object, so such arguments become an empty action, which
  // ends in the rejection at the bottom.
  const std::string action = args.is_object() ? args.value("action", "") : "";
  if (action == "log") {
    log::info(log_target, "Page: {}", args.value("text", ""));
    invoke.resolve(nullptr);
  } else if (action == "flood") {
    flood(invoke);
  } else if (action == "menu") {
    set_test_menu(invoke);
  } else if (action == "clipboard") {
    use_clipboard(invoke);
  } else if (action == "open") {
    invoke.app().open_urls(args.value("urls", std::vector<std::string>{}));
    invoke.resolve(nullptr);
  } else if (action == "terminate") {
    end_web_process(invoke);
  } else if (action == "linkFlood") {
    flood_link(invoke);
  } else if (action == "systemTitleBar") {
    set_system_title_bar(invoke);
  } else if (action == "editor") {
    run_editor_request(invoke);
  } else if (action == "holdWrites") {
    hold_writes(invoke);
  } else if (action == "dialog") {
    // Blocks the page-command thread until the dialog is answered: tests only.
    show_dialog(invoke);
  } else {
    invoke.reject(fmt::format("Unknown test hook action {}.", action));
  }
}

}  // namespace

// Blocks the calling thread while a test holds the writes. There is no time limit: only a
// "holdWrites" command with a false or absent "hold" lets it go on.
void wait_while_writes_held() {
  if (!enabled("page")) return;
  WriteHold& writes = write_hold();
  auto held = lock(writes.held);
  // Logged before the wait starts, so a test can tell from the log that a write has reached this
  // point.
  if (*held) log::info(log_target, "A write waits");
  // The condition is tested again after each wake-up, so a spurious one does not let the write
  // through.
  held.wait(writes.changed, [&] { return !*held; });
}

// Compares whole entries without trimming: in "page,link" both names match, but in "page, link"
// the second entry is " link" and `link` is off. The environment is read anew on each call.
bool enabled(std::string_view hook) {
  const char* hooks = std::getenv("TESSARAVINE_TEST_HOOKS");
  if (!hooks) return false;
  std::string_view rest = hooks;
  while (true) {
    const auto comma = rest.find(',');
    // Compared before the end test below, so the last entry, which has no comma after it, counts
    // too.
    if (rest.substr(0, comma) == hook) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

std::unique_ptr<tvfw::Assets> folder_assets() {
  const char* folder = std::getenv("TESSARAVINE_TEST_ASSETS");
  // An empty variable counts as unset. Whether the folder exists is not checked here; with a
  // missing one each lookup finds nothing.
  if (!folder || !*folder) return nullptr;
  log::warn(log_target, "Serving the page from {} for a test.", folder);
  return std::make_unique<FolderAssets>(folder);
}

std::optional<std::string> folder_policy() {
  const char* folder = std::getenv("TESSARAVINE_TEST_ASSETS");
  if (!folder || !*folder) return std::nullopt;
  // A missing or unreadable "policy.txt" leaves the page's own policy in force. Newlines at the
  // end are cut, because a text file usually ends in one and a header value cannot hold it; inner
  // ones stay.
  auto text = sys::read_regular_file(std::string(folder) + "/policy.txt");
  if (!text) return std::nullopt;
  while (text->ends_with('\n')) text->pop_back();
  log::warn(log_target, "The test page's policy replaces the page's own.");
  return std::move(*text);
}

tvfw::InvokeHandler with_page_hooks(tvfw::InvokeHandler handler) {
  if (!enabled("page")) return handler;
  return [handler = std::move(handler)](tvfw::Invoke invoke) {
    if (invoke.command() == "test_hook") {
      // The command ends here: the wrapped handler never sees `test_hook`, and gets every other
      // command unchanged.
      run_page_hook(invoke);
      return;
    }
    handler(std::move(invoke));
  };
}

tvfw::MenuEventHandler with_menu_hooks(tvfw::MenuEventHandler handler) {
  if (!enabled("page")) return handler;
  return [handler = std::move(handler)](const tvfw::AppHandle& app, const std::string& id) {
    log::info(log_target, "Menu: {}", id);
    handler(app, id);
  };
}

namespace {

std::string describe(const tvfw::WindowEvent& event) {
  using Kind = tvfw::WindowEvent::Kind;
  // There is no default label, so compilers can warn when a new kind lacks a case. The "?" below
  // covers a value outside the listed ones.
  switch (event.kind) {
    case Kind::Resized: return fmt::format("Resized {}x{}", event.size.width, event.size.height);
    case Kind::Moved: return fmt::format("Moved {},{}", event.position.x, event.position.y);
    case Kind::Focused: return fmt::format("Focused {}", event.focused);
    case Kind::CloseRequested: return "CloseRequested";
    case Kind::Destroyed: return "Destroyed";
    case Kind::ScaleFactorChanged: return fmt::format("ScaleFactorChanged {}", event.scale);
    case Kind::DragEnter: return "DragEnter";
    case Kind::DragOver: return "DragOver";
    // Logs the number of dropped paths, not their names.
    case Kind::DragDrop: return fmt::format("DragDrop {}", event.paths.size());
    case Kind::DragLeave: return "DragLeave";
    case Kind::ThemeChanged: return fmt::format("ThemeChanged {}", event.dark);
    case Kind::StateChanged: return fmt::format("State {}/{}", event.state, event.changed);
  }
  return "?";
}

}  // namespace

tvfw::WindowEventHandler with_window_hooks(tvfw::WindowEventHandler handler) {
  if (!enabled("page")) return handler;
  return [handler = std::move(handler)](const tvfw::Window& window, tvfw::WindowEvent& event) {
    // Described before the handler runs, since the handler gets the event by mutable reference and
    // may change it.
    log::info(log_target, "Window: {}", describe(event));
    handler(window, event);
  };
}

void report(std::string_view text) {
  // The text is passed as an argument, not as the format, so braces in it are logged as they are.
  if (enabled("page")) log::info(log_target, "{}", text);
}

void report_link(std::string_view text) {
  if (enabled("link")) log::info(log_target, "{}", text);
}

// Puts all headers on one log line, in the order given, such as "Local file: GET 200 Content-Type:
// text/plain | Content-Length: 5".
void report_local_file(std::string_view method, int status, const tvfw::Headers& headers) {
  if (!enabled("local-file")) return;
  std::vector<std::string> lines;
  for (const auto& [name, value] : headers) lines.push_back(fmt::format("{}: {}", name, value));
  log::info(log_target, "Local file: {} {} {}", method, status, fmt::join(lines, " | "));
}

void report_opened(Shell& shell, std::string_view what, const std::vector<std::string>& ids) {
  if (!enabled("page")) return;
  std::vector<std::string> paths;
  {
    // The tab pointers are good only while the state is locked, so the paths are copied out here
    // and logged after the lock is released.
    auto state = lock(shell.state);
    for (const auto& id : ids) {
      const Tab* tab = find_tab(state->tabs.tabs, id);
      // An id whose tab is no longer there is also reported as the id itself, so the log has one
      // entry for each id, in the same order.
      paths.push_back(tab && tab->path ? *tab->path : id);
    }
  }
  log::info(log_target, "{}: {}", what, fmt::join(paths, ", "));
}

void hand_over_start_urls(const tvfw::AppHandle& app) {
  const char* urls = std::getenv("TESSARAVINE_TEST_OPEN");
  if (!urls || !*urls) return;
  // All lines go over in one call: two URLs on two lines make one open request with both.
  app.open_urls(lines_of(urls));
}

}  // namespace tv::app::test_hooks
