#pragma once
// The GTK and WebKit side of the framework: the state behind the handles. Private to the
// framework's platform files; nothing here is part of its interface.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/framework/app.h"
#include "core/base/channel.h"

namespace tvfw {

// Owns one reference of a GObject.
template <class T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller owns.
  static GRef adopt(T* object) {
    GRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own.
  static GRef share(T* object) {
    if (object) g_object_ref(object);
    return adopt(object);
  }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~GRef() { reset(); }
  [[nodiscard]] T* get() const { return object_; }
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) g_object_unref(object_);
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

// Queues work for the main loop from any thread, in order.
void post_to_main(std::move_only_function<void()> work);

// The page's host-to-page queue of one window, shared with the channels.
struct PageLink {
  std::uint64_t generation = 1;  // raised when the page's document goes away
  std::uint64_t keys_generation = 0;  // the page that takes the keys first, when it is this one
  std::deque<std::pair<std::uint64_t, std::string>> queue;
  bool flush_pending = false;
  bool in_flight = false;
  bool open = true;
};

struct WindowCore {
  std::weak_ptr<AppCore> app;
  std::string label;
  std::atomic<bool> alive{true};
  std::atomic<bool> web_view_alive{true};

  // Main thread only.
  GtkWindow* window = nullptr;
  GtkBox* box = nullptr;
  GtkWidget* menu_bar = nullptr;
  // The menu bar's items with a key of their own, in menu order; they live as long as the bar.
  struct MenuShortcut {
    Accelerator accelerator;
    GtkWidget* item = nullptr;
  };
  std::vector<MenuShortcut> menu_shortcuts;
  WebKitWebView* view = nullptr;
  std::optional<Position> last_position;
  std::optional<Size> last_size;
  std::uint32_t state = 0;
  bool active = false;
  struct Press {
    guint button = 0;
    double x_root = 0, y_root = 0;
    guint32 time = 0;
    // A copy of the press event, to tell the web view of its release (see `start_dragging`).
    std::shared_ptr<GdkEvent> event;
  };
  std::optional<Press> last_press;
  bool file_drag = false;
  guint pending_leave = 0;
  std::vector<std::chrono::steady_clock::time_point> crashes;

  std::mutex link_mutex;
  PageLink link;  // under link_mutex
};

struct ChannelCore {
  std::weak_ptr<WindowCore> window;
  std::uint64_t id = 0;
  std::uint64_t generation = 0;
};

struct InvokeCore {
  InvokeCore() = default;
  InvokeCore(const InvokeCore&) = delete;
  InvokeCore& operator=(const InvokeCore&) = delete;
  ~InvokeCore();
  void answer(bool ok, std::string text);

  std::weak_ptr<AppCore> app;
  std::weak_ptr<WindowCore> window;
  std::uint64_t generation = 0;
  std::string command;
  std::string window_label;
  Json args;
  std::atomic<bool> answered{false};
  // Released on the main thread with the answer.
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js_context = nullptr;
};

struct ResponderCore {
  ResponderCore() = default;
  ResponderCore(const ResponderCore&) = delete;
  ResponderCore& operator=(const ResponderCore&) = delete;
  ~ResponderCore();
  void finish(std::optional<SchemeResponse> response, std::string error);

  std::atomic<bool> answered{false};
  WebKitURISchemeRequest* request = nullptr;  // one reference, released on the main thread
};

struct SchemeEntry {
  std::weak_ptr<AppCore> app;
  std::string scheme;
  SchemeHandler handler;
};

struct AppCore : std::enable_shared_from_this<AppCore> {
  AppContext context;
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::vector<std::unique_ptr<SchemeEntry>> schemes;
  std::unique_ptr<SchemeEntry> asset_scheme_entry;
  InvokeHandler invoke_handler;
  SetupHook setup;
  WindowEventHandler window_handler;
  MenuEventHandler menu_handler;
  RunEventHandler run_handler;
  std::thread::id main_thread;
  AppPaths paths;

  std::mutex state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state;  // under state_mutex

  std::optional<tv::Sender<Invoke>> invoke_queue;

  // Main thread only.
  WebKitWebContext* web_context = nullptr;
  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows;
  std::optional<MenuBar> menu_bar;
  bool exiting = false;
  GSettings* interface_settings = nullptr;
  bool dark = false;

  [[nodiscard]] bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
  [[nodiscard]] AppHandle handle() { return AppHandle(shared_from_this()); }
};

// gtk_app.cpp
[[noreturn]] void exit_on_main(AppCore& app, int code);
// An exit request of the user or the system (no code): ends the process unless prevented.
void request_exit_from_outside(AppCore& app);
void dispatch_window_event(AppCore& app, const std::shared_ptr<WindowCore>& window, WindowEvent& event);
[[nodiscard]] bool read_system_dark(AppCore& app);

// gtk_window.cpp
[[nodiscard]] Result<Window> create_window_on_main(AppCore& app, WindowSpec spec);

// gtk_menu.cpp
void install_menu_bar(AppCore& app, WindowCore& window);
// Runs the menu item whose key was pressed; false when the press is no item's.
[[nodiscard]] bool activate_menu_shortcut(WindowCore& window, const GdkEventKey& event);

// gtk_ipc.cpp
// Whether the window's current page said it takes the keys first.
[[nodiscard]] bool page_takes_keys(WindowCore& window);

// gtk_scheme.cpp
void register_schemes(AppCore& app, WebKitWebContext* context);

// gtk_ipc.cpp
void attach_page_interface(AppCore& app, const std::shared_ptr<WindowCore>& window, WebKitUserContentManager* ucm);
// The page's document went away: its channels die and queued messages are dropped.
void close_page_generation(WindowCore& window);

}  // namespace tvfw
