// The application and its event loop over GTK 3.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>

#include <fmt/format.h>

#include "app/framework/app.h"
#include "app/framework/gtk_core.h"
#include "core/base/fatal.h"
#include "core/base/instance.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/base/xdg_dirs.h"

namespace tvfw {

namespace {

constexpr std::string_view log_target = "tessaravine_framework";
// How long a worker that asked for the end of the process waits for the main thread to end it.
constexpr auto exit_grace = std::chrono::seconds(5);

using MainWork = std::move_only_function<void()>;

// Runs the work once: returning G_SOURCE_REMOVE makes GLib destroy the source, which then calls
// drop_main_work to free it.
gboolean run_main_work(gpointer data) {
  (*static_cast<MainWork*>(data))();
  return G_SOURCE_REMOVE;
}

// Tied to the end of the source and not to the run, so work that is dropped without running is
// freed as well.
void drop_main_work(gpointer data) {
  delete static_cast<MainWork*>(data);
}

void dispatch_run_event(AppCore& app, RunEvent& event) {
  if (app.run_handler) app.run_handler(app.handle(), event);
}

// _exit skips static destructors and atexit handlers, which could otherwise run while other
// threads still use their objects. It also skips the flush of stdio, so that is done by hand.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

// What one signal's watch needs. The watch stays installed, so the application it points to has to
// live as long as the main loop runs.
struct SignalSource {
  AppCore* app;
  const char* name;
};

// GLib calls this from the main loop and not inside the signal handler itself, so logging and
// calling the application's handlers are allowed here.
gboolean on_exit_signal(gpointer data) {
  auto* source = static_cast<SignalSource*>(data);
  tv::log::info(log_target, "Received {}; asking the application to quit.", source->name);
  request_exit_from_outside(*source->app);
  // The watch stays because the application may prevent the exit; a later signal must be able to
  // ask again.
  return G_SOURCE_CONTINUE;
}

void watch_exit_signals(AppCore& app) {
  static const std::pair<int, const char*> signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [number, name] : signals) {
    g_unix_signal_add(number, &on_exit_signal, new SignalSource{&app, name});
  }
}

// Both theme signals end here, and either may fire without changing the answer, so windows hear
// only of a real change. The stored value is updated before the events go out, so a handler that
// asks for the theme gets the new one.
void theme_may_have_changed(AppCore& app) {
  const bool dark = read_system_dark(app);
  if (dark == app.dark) return;
  app.dark = dark;
  // A copy: a handler may close a window.
  const auto windows = app.windows;
  for (const auto& [label, window] : windows) {
    WindowEvent event(WindowEvent::Kind::ThemeChanged);
    event.dark = dark;
    dispatch_window_event(app, window, event);
  }
}

void on_color_scheme_changed(GSettings*, gchar*, gpointer data) {
  theme_may_have_changed(*static_cast<AppCore*>(data));
}

void on_gtk_theme_changed(GObject*, GParamSpec*, gpointer data) {
  theme_may_have_changed(*static_cast<AppCore*>(data));
}

// The desktop's colour-scheme key lives in a schema that may not be installed; creating
// GSettings for a missing schema aborts the process, so it is looked up first.
GSettings* interface_settings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // There is no default source when no schemas are installed at all.
  if (!source) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return nullptr;
  GSettings* settings = nullptr;
  // An installed schema can still lack this key, and reading a missing key aborts just as a
  // missing schema does. The settings object takes its own reference to the schema, so ours can be
  // released below.
  if (g_settings_schema_has_key(schema, "color-scheme")) settings = g_settings_new_full(schema, nullptr, nullptr);
  g_settings_schema_unref(schema);
  return settings;
}

// Without the desktop's key, interface_settings stays null and read_system_dark falls back to the
// GTK setting.
void watch_theme(AppCore& app) {
  app.interface_settings = interface_settings();
  if (app.interface_settings) {
    g_signal_connect(app.interface_settings, "changed::color-scheme", G_CALLBACK(on_color_scheme_changed), &app);
  }
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_gtk_theme_changed), &app);
  }
  // The starting value is stored directly, so it raises no ThemeChanged event.
  app.dark = read_system_dark(app);
}

void set_default_icon(const Icon& icon) {
  // The pixbuf is given no buffer size and would read past the end of a short one. A 32 by 32 icon
  // needs exactly 4096 bytes; the factors are widened before multiplying so that the product does
  // not overflow int.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    tv::log::warn(log_target, "The application icon has a wrong size and is not used.");
    return;
  }
  // Over the icon's own bytes, which live as long as the program: a pixbuf made from GBytes
  // copies them anyway the first time GTK asks for its pixels, and keeps that copy for good.
  // GTK only reads a window icon's pixels.
  auto* pixels = const_cast<guchar*>(icon.rgba.data());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                               icon.width * 4, nullptr, nullptr);
  gtk_window_set_default_icon(pixbuf);
  // GTK holds its own reference to the default icon.
  g_object_unref(pixbuf);
}

AppPaths framework_paths(const std::string& identifier) {
  AppPaths paths;
  // Without an identifier the paths would name the shared XDG directories themselves, so both are
  // left unset.
  if (identifier.empty()) return paths;
  if (auto data = tv::xdg_data_home()) paths.data_dir = *data + "/" + identifier;
  if (auto cache = tv::xdg_cache_home()) paths.cache_dir = *cache + "/" + identifier;
  return paths;
}

// The program's own file, also after an update replaced it.
std::optional<std::string> own_program_path() {
  auto path = tv::sys::program_path("/proc/self/exe");
  if (!path) return std::nullopt;
  return std::move(*path);
}

// Announces the end as exit_on_main does, with code 0, then replaces the process with a fresh run
// of the same program and arguments. When the exit is already under way the events are not sent
// again.
[[noreturn]] void restart_on_main(AppCore& app) {
  if (!app.exiting) {
    app.exiting = true;
    RunEvent requested(RunEvent::Kind::ExitRequested, 0);
    dispatch_run_event(app, requested);
    RunEvent loop_exit(RunEvent::Kind::LoopExit);
    dispatch_run_event(app, loop_exit);
  }
  // execv discards whatever is still in the stdio buffers.
  std::fflush(nullptr);
  const auto program = own_program_path();
  std::vector<std::string> args = tv::process_arguments();
  if (program && !args.empty()) {
    // The pointers borrow from args, which must stay unchanged until execv; the list has to end
    // with a null pointer.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program->c_str(), argv.data());
    // Reached only on failure, since a successful execv does not return.
    tv::log::error(log_target, "Cannot restart {}: {}", *program, tv::os_error_text(errno));
  } else {
    tv::log::error(log_target, "Cannot restart: the program's own path is unknown.");
  }
  end_process(101);
}

}  // namespace

// May be called from any thread. The work never runs inside this call, even on the main thread,
// but in a later turn of the loop. Default priority, not idle, keeps it from waiting behind
// redraws.
void post_to_main(std::move_only_function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_main_work, new MainWork(std::move(work)), &drop_main_work);
}

// Ends the process without asking: whether a handler prevented ExitRequested is not looked at. The
// flag is set before the events, so a handler that calls exit again skips them and ends the
// process at once with its own code.
void exit_on_main(AppCore& app, int code) {
  if (!app.exiting) {
    app.exiting = true;
    RunEvent requested(RunEvent::Kind::ExitRequested, code);
    dispatch_run_event(app, requested);
    RunEvent loop_exit(RunEvent::Kind::LoopExit);
    dispatch_run_event(app, loop_exit);
  }
  end_process(code);
}

// The exit that the application can refuse. The first ExitRequested carries no code; if nobody
// prevents it, exit_on_main sends a second one with code 0, so a handler sees both.
void request_exit_from_outside(AppCore& app) {
  if (app.exiting) return;
  RunEvent requested(RunEvent::Kind::ExitRequested);
  dispatch_run_event(app, requested);
  if (requested.exit_prevented()) return;
  exit_on_main(app, 0);
}

bool read_system_dark(AppCore& app) {
  // The desktop's key decides alone when it exists; the GTK setting is not consulted then. Any
  // value but "prefer-dark" counts as light.
  if (app.interface_settings) {
    gchar* scheme = g_settings_get_string(app.interface_settings, "color-scheme");
    const bool dark = scheme && std::string_view(scheme) == "prefer-dark";
    g_free(scheme);
    return dark;
  }
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  return prefer_dark != FALSE;
}

void dispatch_window_event(AppCore& app, const std::shared_ptr<WindowCore>& window, WindowEvent& event) {
  if (app.window_handler) app.window_handler(Window(window), event);
}

// ---- Plugin, grants ---------------------------------------------------------------------

void Plugin::command(std::string_view command, const Invoke& invoke) {
  invoke.reject(fmt::format("Command plugin:{}|{} not found", name(), command));
}

// ---- AppHandle --------------------------------------------------------------------------

const AppContext& AppHandle::context() const {
  return core_->context;
}

AppPaths AppHandle::paths() const {
  return core_->paths;
}

bool AppHandle::on_main_thread() const {
  return core_->on_main_thread();
}

// The first value of a type wins: a second one is not stored, and the result is false.
bool AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard guard(core_->state_mutex);
  return core_->state.try_emplace(type, std::move(value)).second;
}

// The returned pointer shares ownership, so the value can be used after the lock is released.
std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  std::lock_guard guard(core_->state_mutex);
  const auto it = core_->state.find(type);
  return it == core_->state.end() ? nullptr : it->second;
}

void AppHandle::run_on_main(std::move_only_function<void()> work) const {
  post_to_main(std::move(work));
}

void AppHandle::run_on_main_and_wait(std::move_only_function<void()> work) const {
  // Posting and then waiting on the main thread would hang, as the loop could not run the work.
  if (core_->on_main_thread()) {
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // Capturing by reference works because this frame stays blocked until the work is done.
  post_to_main([&] {
    work();
    done.set_value();
  });
  finished.wait();
}

const std::vector<std::shared_ptr<Plugin>>& AppHandle::plugins() const {
  return core_->plugins;
}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  // The lookup goes to the main thread instead of taking a lock on the window map.
  return run_on_main_sync<std::optional<Window>>([&]() -> std::optional<Window> {
    const auto it = core_->windows.find(label);
    if (it == core_->windows.end()) return std::nullopt;
    return Window(it->second);
  });
}

Result<Window> AppHandle::create_window(WindowSpec spec) const {
  return run_on_main_sync<Result<Window>>([&] { return create_window_on_main(*core_, std::move(spec)); });
}

Result<void> AppHandle::set_menu_bar(MenuBar bar) const {
  return run_on_main_sync<Result<void>>([&]() -> Result<void> {
    core_->menu_bar = std::move(bar);
    for (const auto& [label, window] : core_->windows) install_menu_bar(*core_, *window);
    return {};
  });
}

Result<std::vector<Monitor>> AppHandle::monitors() const {
  return run_on_main_sync<Result<std::vector<Monitor>>>([]() -> Result<std::vector<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected("There is no display.");
    std::vector<Monitor> monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (!monitor) continue;
      GdkRectangle area{};
      gdk_monitor_get_geometry(monitor, &area);
      // GDK reports geometry in logical units; multiplying gives device pixels. A monitor of 1920
      // by 1080 at scale 2 becomes 3840 by 2160.
      const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
      const char* model = gdk_monitor_get_model(monitor);
      monitors.push_back(Monitor{model ? model : "",
                                 {area.x * scale, area.y * scale},
                                 {area.width * scale, area.height * scale},
                                 static_cast<double>(scale)});
    }
    return monitors;
  });
}

bool AppHandle::system_dark() const {
  return run_on_main_sync<bool>([&] { return core_->dark; });
}

std::optional<std::string> AppHandle::desktop_text_setting(std::string_view name) const {
  // GLib needs a NUL at the end, which a string_view does not promise.
  const std::string key(name);
  return run_on_main_sync<std::optional<std::string>>([&]() -> std::optional<std::string> {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return std::nullopt;
    // Asking GObject for a property it does not have only warns and leaves the value unset.
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(settings), key.c_str());
    // g_object_get writes through an untyped pointer, so a property of another type must not reach
    // it.
    if (!spec || spec->value_type != G_TYPE_STRING) return std::nullopt;
    gchar* value = nullptr;
    g_object_get(settings, key.c_str(), &value, nullptr);
    if (!value) return std::nullopt;
    std::string text(value);
    g_free(value);
    return text;
  });
}

void AppHandle::open_urls(std::vector<std::string> urls) const {
  // Returns before the handler has seen the URLs. The captured core keeps the application alive
  // until then.
  post_to_main([core = core_, urls = std::move(urls)]() mutable {
    RunEvent opened(RunEvent::Kind::Opened, std::nullopt, std::move(urls));
    dispatch_run_event(*core, opened);
  });
}

void AppHandle::exit(int code) const {
  // exit_on_main does not return, so the lines below are for other threads only.
  if (core_->on_main_thread()) exit_on_main(*core_, code);
  post_to_main([core = core_, code] { exit_on_main(*core, code); });
  // Normally the main thread ends the process during this sleep. If it is stuck, the caller ends
  // it after the grace time, without the exit events.
  std::this_thread::sleep_for(exit_grace);
  end_process(code);
}

void AppHandle::restart() const {
  // As in exit, this does not return on the main thread; a worker waits below and gives up with
  // code 101.
  if (core_->on_main_thread()) restart_on_main(*core_);
  post_to_main([core = core_] { restart_on_main(*core); });
  std::this_thread::sleep_for(exit_grace);
  end_process(101);
}

// ---- App --------------------------------------------------------------------------------

void App::run(RunEventHandler handler) {
  core_->run_handler = std::move(handler);
  // Posted before the loop starts, so the setup hook and Ready run inside gtk_main, with setup
  // finished before Ready is sent.
  post_to_main([core = core_] {
    if (core->setup) {
      // Moved out so that what the hook captured is released once it has run.
      auto hook = std::move(core->setup);
      core->setup = nullptr;
      if (auto done = hook(core->handle()); !done) {
        tv::fatal_error(fmt::format("The application could not be set up: {}", done.error()));
      }
    }
    RunEvent ready(RunEvent::Kind::Ready);
    dispatch_run_event(*core, ready);
  });
  gtk_main();
  // Leaving the loop by any route still sends the exit events, and run does not return.
  exit_on_main(*core_, 0);
}

// ---- Builder ----------------------------------------------------------------------------

struct Builder::Parts {
  // Collected by the setters and moved out by build, so a builder can make one application.
  // Plugins are set up in the order in which they were added.
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  InvokeHandler invoke_handler;
  SetupHook setup;
  WindowEventHandler window_handler;
  MenuEventHandler menu_handler;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
// Defined here because unique_ptr needs the complete Parts to destroy it.
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
  parts_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::register_async_uri_scheme(std::string scheme, SchemeHandler handler) {
  parts_->schemes.emplace_back(std::move(scheme), std::move(handler));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  parts_->invoke_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  parts_->window_handler = std::move(handler);
  return *this;
}

Builder& Builder::on_menu_event(MenuEventHandler handler) {
  parts_->menu_handler = std::move(handler);
  return *this;
}

Result<App> Builder::build(AppContext context) {
  if (!context.assets) return std::unexpected("The application context has no assets.");
  for (const auto& [scheme, handler] : parts_->schemes) {
    // Checked before anything is moved out of the parts, so this failure leaves them intact.
    if (scheme == context.asset_scheme) return std::unexpected(fmt::format("The scheme {} is taken.", scheme));
  }
  // Unlike gtk_init, this reports a missing display instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(fmt::format("Cannot open the display {}.", display ? display : "(DISPLAY is not set)"));
  }
  auto core = std::make_shared<AppCore>();
  // Later checks compare against this thread, so build and run must be called on the same one.
  core->main_thread = std::this_thread::get_id();
  core->paths = framework_paths(context.identifier);
  core->plugins = std::move(parts_->plugins);
  core->invoke_handler = std::move(parts_->invoke_handler);
  core->setup = std::move(parts_->setup);
  core->window_handler = std::move(parts_->window_handler);
  core->menu_handler = std::move(parts_->menu_handler);
  for (auto& [scheme, handler] : parts_->schemes) {
    // Each entry is allocated on its own, so its address holds while the vector grows.
    core->schemes.push_back(std::make_unique<SchemeEntry>(SchemeEntry{core, std::move(scheme), std::move(handler)}));
  }
  // Moved only now, because the identifier was still needed for the paths above.
  core->context = std::move(context);

  if (!core->context.product_name.empty()) g_set_application_name(core->context.product_name.c_str());
  if (core->context.icon) set_default_icon(*core->context.icon);

  // One thread takes the commands in turn, so a slow handler delays later commands but not the
  // main loop. It ends when the channel gives nothing more.
  if (core->invoke_handler) {
    auto [sender, receiver] = tv::make_channel<Invoke>();
    const bool started = tv::spawn_named_thread(
        "tessaravine-ipc", [receiver = std::move(receiver), handler = core->invoke_handler]() mutable {
          while (auto invoke = receiver.recv()) handler(std::move(*invoke));
        });
    if (!started) return std::unexpected("The thread for the page's commands cannot start.");
    core->invoke_queue.emplace(std::move(sender));
  }

  watch_exit_signals(*core);
  watch_theme(*core);
  core->context.assets->setup();
  const AppHandle handle(core);
  // Plugins come last, when the paths, theme and assets are ready. The application's own setup
  // hook runs later, in App::run, and can rely on them.
  for (const auto& plugin : core->plugins) plugin->setup(handle);
  return App(core);
}

}  // namespace tvfw
