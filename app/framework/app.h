#pragma once
// The application: its configuration context, the builder that wires handlers and plugins, the
// handle every callback receives, and the event loop.
//
// Threads: every native call runs on the main thread (the one that built the application and
// runs its loop). Handles may be used from any thread; they hand native work to the main
// thread and, where a result is needed, wait for it. A wait is never made from the main thread
// itself (the work then runs directly).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "app/framework/assets.h"
#include "app/framework/ipc.h"
#include "app/framework/menu.h"
#include "app/framework/result.h"
#include "app/framework/scheme.h"
#include "app/framework/window.h"

namespace tvfw {

struct AppCore;
class AppHandle;

struct PackageInfo {
  std::string name;
  std::string version;
  std::string description;
  std::string package_name;
  std::vector<std::string> authors;
};

// A framework command ("plugin:window|start_dragging") that pages in windows whose label
// matches `window_pattern` ("*" and "?" wildcards) may invoke.
struct Grant {
  std::string command;
  std::string window_pattern;
  bool local_only = true;  // only pages of the asset origin (the only ones heard at all)
};

struct Icon {
  int width = 0;
  int height = 0;
  // width * height * 4 bytes that live as long as the program (the icon compiled into it): the
  // window system's default icon keeps using them, so no copy of a megabyte stays beside them.
  std::span<const std::uint8_t> rgba;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse DNS; names the web view's data folders
  std::string csp;         // the policy of every HTML page of the assets
  Json plugin_config = Json::object();
  PackageInfo package;
  std::vector<Grant> grants;
  std::optional<Icon> icon;
  std::unique_ptr<Assets> assets;
  std::string asset_scheme = "tessaravine";
  std::string asset_host = "localhost";
  // Only the page of this window is heard.
  std::string ipc_window = "main";
  // Lets WebKitWebDriver drive the page (end-to-end tests only).
  bool automation = false;
  // Writes the page's console messages to standard output (tests only).
  bool page_console = false;
  // Keeps web content in a sandbox of its own.
  bool sandbox = true;

  [[nodiscard]] std::string asset_origin() const { return asset_scheme + "://" + asset_host; }
};

struct RunEvent {
  enum class Kind { Ready, ExitRequested, Opened, Reopen, LoopExit };
  explicit RunEvent(Kind event_kind, std::optional<int> code = std::nullopt, std::vector<std::string> opened = {})
      : kind(event_kind), exit_code(code), urls(std::move(opened)) {}

  Kind kind;
  // ExitRequested: the code the application asked to end with; none when the user or the
  // system asks it to quit.
  std::optional<int> exit_code;
  std::vector<std::string> urls;  // Opened

  // ExitRequested without a code: keeps the application running.
  void prevent_exit() { exit_prevented_ = true; }
  [[nodiscard]] bool exit_prevented() const { return exit_prevented_; }

 private:
  bool exit_prevented_ = false;
};

using RunEventHandler = std::function<void(const AppHandle&, RunEvent&)>;
using InvokeHandler = std::function<void(Invoke)>;
using SetupHook = std::move_only_function<Result<void>(const AppHandle&)>;
using MenuEventHandler = std::function<void(const AppHandle&, const std::string& id)>;

// A framework plugin: set up when the application is built, and the receiver of the page's
// "plugin:<name>|<command>" invocations that the grants admit.
class Plugin {
 public:
  virtual ~Plugin() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  virtual void setup(const AppHandle& app) { (void)app; }
  virtual void command(std::string_view command, const Invoke& invoke);
};

// The framework's data folders for this application (named after its identifier).
struct AppPaths {
  std::optional<std::string> data_dir;
  std::optional<std::string> cache_dir;
};

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  [[nodiscard]] const AppContext& context() const;
  [[nodiscard]] AppPaths paths() const;
  [[nodiscard]] bool on_main_thread() const;

  // Managed state: one shared value per type, registered once.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  template <class T>
  [[nodiscard]] std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  // Queues `work` for the main thread; it runs after the caller returns there too.
  void run_on_main(std::move_only_function<void()> work) const;
  // Runs `work` on the main thread and waits for its result; on the main thread, directly.
  template <class R>
  R run_on_main_sync(std::move_only_function<R()> work) const {
    if constexpr (std::is_void_v<R>) {
      run_on_main_and_wait([&] { work(); });
    } else {
      std::optional<R> result;
      run_on_main_and_wait([&] { result.emplace(work()); });
      return std::move(*result);
    }
  }

  [[nodiscard]] std::optional<Window> get_window(std::string_view label) const;
  [[nodiscard]] Result<Window> create_window(WindowSpec spec) const;
  // Replaces the menu bar of every window (and of windows made later).
  Result<void> set_menu_bar(MenuBar bar) const;
  [[nodiscard]] Result<std::vector<Monitor>> monitors() const;
  // Whether the desktop prefers a dark appearance.
  [[nodiscard]] bool system_dark() const;
  // A text setting of the desktop as the toolkit reads it ("gtk-decoration-layout"), or none
  // when there is no such text setting or no display.
  [[nodiscard]] std::optional<std::string> desktop_text_setting(std::string_view name) const;

  // A registered plugin by type, or nothing.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> plugin() const {
    for (const auto& p : plugins()) {
      if (auto typed = std::dynamic_pointer_cast<T>(p)) return typed;
    }
    return nullptr;
  }

  // Raises Opened with `urls` on the main thread, after the work queued there before it, as a
  // desktop that hands documents to a running application does. Linux desktops start the
  // program once more instead, and that process hands its files over through the control
  // channel; so only tests raise it.
  void open_urls(std::vector<std::string> urls) const;

  // Ends the process with `code` after raising ExitRequested with it and LoopExit.
  [[noreturn]] void exit(int code) const;
  // The same, then runs the program's own file again with the same arguments.
  [[noreturn]] void restart() const;

  [[nodiscard]] const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  [[nodiscard]] std::shared_ptr<void> state_erased(std::type_index type) const;
  void run_on_main_and_wait(std::move_only_function<void()> work) const;
  [[nodiscard]] const std::vector<std::shared_ptr<Plugin>>& plugins() const;
  std::shared_ptr<AppCore> core_;
};

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  [[nodiscard]] AppHandle handle() const { return AppHandle(core_); }
  // Runs the setup hook, raises Ready and runs the event loop; never returns.
  [[noreturn]] void run(RunEventHandler handler);

 private:
  std::shared_ptr<AppCore> core_;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& plugin(std::shared_ptr<Plugin> plugin);
  Builder& register_async_uri_scheme(std::string scheme, SchemeHandler handler);
  // The application's own page commands, called on one worker thread in arrival order.
  Builder& invoke_handler(InvokeHandler handler);
  // Runs once on the main thread inside the loop, before Ready; a failure ends the process.
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& on_menu_event(MenuEventHandler handler);
  // Opens the display and builds the application; call on the thread that will run it.
  [[nodiscard]] Result<App> build(AppContext context);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Whether `label` matches `pattern` ("*" any run, "?" one character).
[[nodiscard]] bool label_matches(std::string_view pattern, std::string_view label);

// The grant check of a framework command: the refusal text, or nothing when admitted.
[[nodiscard]] std::optional<std::string> refuse_command(const std::vector<Grant>& grants, std::string_view command,
                                                        std::string_view window_label);

}  // namespace tvfw
