// Windows holding the web view, over GTK 3 and WebKitGTK 4.1.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/framework/gtk_core.h"
#include "app/framework/page_interface.h"
#include "core/base/fatal.h"
#include "core/base/log.h"

namespace tvfw {

// Builds the application's windows around a WebKit view and lets other threads drive them.
// create_window_on_main makes the widgets, shares one WindowCore between them and the signal
// handlers, and starts the page. The handlers find that core through weak references, update it
// and send WindowEvents to the application. Window's methods go the other way: with_window takes
// them to the main thread and checks that the window still exists. on_destroy ends both paths by
// clearing the widget pointers and removing the window from the application.
Result<void> launch_default_for_uri(const std::string& uri);

namespace {

constexpr std::string_view log_target = "tessaravine_framework";
// A web process that ends this often within the window is not restarted again.
constexpr std::size_t crash_limit = 3;
constexpr auto crash_window = std::chrono::seconds(60);

using WeakWindow = std::weak_ptr<WindowCore>;

// Null once the window is gone. Otherwise the returned pointer keeps the core alive for the rest
// of the handler, even if an event it sends destroys the window.
std::shared_ptr<WindowCore> window_of(gpointer data) {
  return static_cast<WeakWindow*>(data)->lock();
}

void drop_weak_window(gpointer data, GClosure*) {
  delete static_cast<WeakWindow*>(data);
}

// Connects a signal whose handler finds its window through a weak reference, so a late signal
// after the window is gone does nothing.
template <class Callback>
void connect(gpointer instance, const char* signal, Callback callback, const std::shared_ptr<WindowCore>& window) {
  // Each connection owns its own WeakWindow; GLib calls drop_weak_window to free it when the
  // handler is disconnected or the widget is finalized.
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WeakWindow(window), &drop_weak_window,
                        static_cast<GConnectFlags>(0));
}

template <class Callback>
void connect_after(gpointer instance, const char* signal, Callback callback, const std::shared_ptr<WindowCore>& window) {
  // Same as connect, but the handler runs after the widget's own handling, which
  // on_key_press_after depends on.
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WeakWindow(window), &drop_weak_window,
                        G_CONNECT_AFTER);
}

std::shared_ptr<AppCore> app_of(const WindowCore& window) {
  return window.app.lock();
}

void emit(const std::shared_ptr<WindowCore>& window, WindowEvent event) {
  // Events that come after the application is gone are dropped.
  if (auto app = app_of(*window)) dispatch_window_event(*app, window, event);
}

double scale_of(const WindowCore& window) {
  // After on_destroy has cleared the pointer the scale is 1.0, so callers need no check of their
  // own before converting coordinates.
  return window.window ? static_cast<double>(std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window.window)))) : 1.0;
}

// Turns GTK's logical pixels into the device pixels that events and getters report: 101 at scale 2
// gives 202.
int physical(int logical, double scale) {
  return static_cast<int>(std::lround(static_cast<double>(logical) * scale));
}

// Held to the range of int: converting a larger double is undefined, and in practice wraps.
int logical(double value) {
  // Clamping does not catch NaN, since every comparison with it is false, so it is turned into 0
  // first.
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::lround(std::clamp(value, lowest, highest)));
}

// Keeps just the states the application is told about. on_window_state uses it for both the new
// state and the change mask, so the two can be compared bit by bit.
std::uint32_t state_bits(GdkWindowState state) {
  std::uint32_t bits = 0;
  if (state & GDK_WINDOW_STATE_ICONIFIED) bits |= StateMinimized;
  if (state & GDK_WINDOW_STATE_MAXIMIZED) bits |= StateMaximized;
  if (state & GDK_WINDOW_STATE_FULLSCREEN) bits |= StateFullscreen;
  if (state & GDK_WINDOW_STATE_TILED) bits |= StateTiled;
  if (state & GDK_WINDOW_STATE_FOCUSED) bits |= StateFocused;
  return bits;
}

GdkRGBA gdk_color(const Rgba& color) {
  return GdkRGBA{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
}

// Colours both layers: the view's own background, seen until the page paints, and the GTK window
// behind it. The view may be absent, but the window must exist.
void apply_background(WindowCore& window, const Rgba& color) {
  const GdkRGBA rgba = gdk_color(color);
  if (window.view) webkit_web_view_set_background_color(window.view, &rgba);
  GtkCssProvider* provider = gtk_css_provider_new();
  // CSS takes the colour channels from 0 to 255 but alpha from 0 to 1, so an alpha of 51 is
  // written as 0.2.
  const std::string css = fmt::format("window {{ background-color: rgba({},{},{},{}); }}", color.r, color.g, color.b,
                                      static_cast<double>(color.a) / 255.0);
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window.window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// ---- The web context (one per application) ----------------------------------------------

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  tv::log::info(log_target, "A download was refused.");
  webkit_download_cancel(download);
}

// Hands the driver the view that already exists in the ipc_window window instead of making one.
// Null tells WebKit there is none, as before that window is created or after it is destroyed.
GtkWidget* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<AppCore*>(data);
  const auto it = app->windows.find(app->context.ipc_window);
  if (it == app->windows.end() || !it->second->view) return nullptr;
  return GTK_WIDGET(it->second->view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<AppCore*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The application goes in as a plain pointer, unlike the weak references of the window signals,
  // so it must outlive the session.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), app);
}

WebKitWebContext* web_context(AppCore& app, const std::optional<std::string>& data_dir,
                              const std::optional<std::string>& cache_dir) {
  // The first window's folders decide for the whole application: later calls get the same context
  // back and their folder arguments have no effect.
  if (app.web_context) return app.web_context;
  WebKitWebContext* context = nullptr;
  if (data_dir) {
    // With a data folder of /d and no cache folder, the cache goes to /d/cache.
    const std::string cache = cache_dir.value_or(*data_dir + "/cache");
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data_dir->c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    // Without a data folder nothing the pages store is written to disk.
    context = webkit_web_context_new_ephemeral();
  }
  // WebKit wants the sandbox chosen before the first web process starts, so it is set here, before
  // any view uses the context.
  webkit_web_context_set_sandbox_enabled(context, app.context.sandbox ? TRUE : FALSE);
  webkit_web_context_set_spell_checking_enabled(context, FALSE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The schemes must be known before the first page loads, because that page itself comes from the
  // asset scheme.
  register_schemes(app, context);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (app.context.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
  app.web_context = context;
  return context;
}

// ---- Navigation ---------------------------------------------------------------------------

bool is_https(std::string_view uri) {
  return uri.size() > 8 && g_ascii_strncasecmp(uri.data(), "https://", 8) == 0;
}

// Only the asset origin is shown. A link to an https page that the user follows opens in the
// desktop's browser; everything else is refused and the page stays.
void decide_navigation(AppCore& app, WebKitPolicyDecision* decision, bool new_window) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw_uri ? raw_uri : "";
  // Frames from the page's own markup (srcdoc) carry no outside content.
  const bool own = uri_on_origin(uri, app.context.asset_scheme, app.context.asset_host) || uri == "about:srcdoc";
  // The page's own address still counts as refused when it asks for a new window, since there are
  // no second windows.
  if (own && !new_window) {
    webkit_policy_decision_use(decision);
    return;
  }
  // The decision is settled before the browser is tried, so the view stays on its page whether or
  // not the launch works.
  webkit_policy_decision_ignore(decision);
  // Either sign of the user's intent is enough. A script or redirect that goes to an https address
  // by itself has neither and is just logged.
  const bool followed_link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      webkit_navigation_action_is_user_gesture(action);
  if (is_https(uri) && followed_link) {
    if (auto opened = launch_default_for_uri(uri); !opened) {
      tv::log::warn(log_target, "Cannot open {}: {}", uri, opened.error());
    }
    return;
  }
  tv::log::info(log_target, "Navigation refused: {}", uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto window = window_of(data);
  auto app = window ? app_of(*window) : nullptr;
  // With no application there is no origin to compare with, so the load is refused. Returning TRUE
  // throughout tells WebKit that the decision has been made here and its default must not run.
  if (!app) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: decide_navigation(*app, decision, false); return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: decide_navigation(*app, decision, true); return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // What the view cannot show would become a download.
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    // A kind of decision this switch does not know is refused rather than left to WebKit's
    // default.
    default: webkit_policy_decision_ignore(decision); return TRUE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no second windows
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // the page shows its own menus
}

// Denies requests such as those for the camera, location or notifications without asking the user.
// TRUE marks the request as handled.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // The generation is closed at the very start of a load, while the old page may still be showing;
  // the later stages of the same load are passed over, so one load closes one generation.
  if (event != WEBKIT_LOAD_STARTED) return;
  if (auto window = window_of(data)) close_page_generation(*window);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  // A cancelled load and one interrupted by a policy decision are ordinary results of the refusals
  // above, so they are kept out of the log. FALSE leaves the error page to WebKit in each case.
  if (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  if (error &&
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  tv::log::warn(log_target, "The page {} could not load: {}", uri ? uri : "", error ? error->message : "unknown error");
  return FALSE;
}

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it used too much memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "it was ended";
  }
  // Reached only for a value the switch does not list.
  return "unknown reason";
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto window = window_of(data);
  if (!window) return;
  // Done before the crash count, so the old page's generation is closed whether or not a reload
  // follows.
  close_page_generation(*window);
  const auto now = std::chrono::steady_clock::now();
  auto& crashes = window->crashes;
  // Ends at 0, 50 and 100 seconds leave two entries at the last one, as the first is by then 100
  // seconds old, and the page is reloaded. Ends at 0, 20 and 40 seconds leave three, which reaches
  // the limit.
  std::erase_if(crashes, [&](auto when) { return now - when > crash_window; });
  crashes.push_back(now);
  if (crashes.size() >= crash_limit) {
    tv::log::error(log_target, "The web view of window {} keeps ending ({}); it is not restarted again.", window->label,
                   termination_reason(reason));
    // The window itself stays open and usable; has_web_view now answers false while is_alive still
    // answers true.
    window->web_view_alive = false;
    return;
  }
  tv::log::warn(log_target, "The web view of window {} ended ({}); the page is loaded again.", window->label,
                termination_reason(reason));
  webkit_web_view_reload(view);
}

// The page's window.close() and WebDriver's closing of its browsing context both arrive here.
// The page's asks to close like the window manager's close button, so the application can
// refuse it and run its quit work; only a driven page (--automation) destroys the window
// outright, as WebDriver expects.
void on_view_close(WebKitWebView*, gpointer data) {
  // The window pointer is tested too, because the view can send this signal while its window is
  // already being torn down.
  auto window = window_of(data);
  if (!window || !window->window) return;
  const auto app = app_of(*window);
  if (app && app->context.automation) {
    // Skips delete-event, so no CloseRequested is sent and nothing can refuse; on_destroy still
    // runs.
    gtk_widget_destroy(GTK_WIDGET(window->window));
  } else {
    // Leads to delete-event and so to on_delete, where the application can prevent the closing.
    gtk_window_close(window->window);
  }
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // GDK reports a double click as an extra event on top of the plain presses; the type test passes
  // over it. The stored press is what start_dragging and start_resizing hand to the window
  // manager.
  if (auto window = window_of(data); window && event->type == GDK_BUTTON_PRESS) {
    window->last_press = WindowCore::Press{event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

// A drag asked for after its button came up would leave the window manager moving the window
// with no button held, until the next click.
gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  // With two buttons held, releasing the one not stored keeps the press, so a drag with the other
  // can still begin.
  if (auto window = window_of(data); window && window->last_press && window->last_press->button == event->button) {
    window->last_press.reset();
  }
  return FALSE;
}

// ---- File drags ---------------------------------------------------------------------------
// The web view takes drags itself; drags that carry files are taken here instead, so the page
// never navigates to a dropped file and the application decides what a drop opens.

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// Looks at the offered types alone; the data itself is not fetched until the drop.
bool carries_files(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

void cancel_pending_leave(WindowCore& window) {
  // Zero means no timer is waiting. The id must be cleared along with the source, or a second call
  // would remove a source that no longer exists.
  if (window.pending_leave != 0) {
    g_source_remove(window.pending_leave);
    window.pending_leave = 0;
  }
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto window = window_of(data);
  // FALSE leaves drags without files, such as text dragged inside the page, to the web view's own
  // handling.
  if (!window || !carries_files(context)) return FALSE;
  // The pointer is back over the view, so a leave still waiting was not a real one. As file_drag
  // is still set then, the drag goes on with DragOver instead of a second DragEnter.
  cancel_pending_leave(*window);
  const double scale = scale_of(*window);
  // The kind must be chosen before file_drag is set below, or the first motion would already count
  // as DragOver.
  WindowEvent event(window->file_drag ? WindowEvent::Kind::DragOver : WindowEvent::Kind::DragEnter);
  event.x = x * scale;
  event.y = y * scale;
  window->file_drag = true;
  // GTK expects an answer to each motion that is taken; without it the drag source would not learn
  // that a drop is accepted here.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  emit(window, std::move(event));
  return TRUE;
}

gboolean fire_drag_leave(gpointer data) {
  auto window = window_of(data);
  if (!window) return G_SOURCE_REMOVE;
  // Returning G_SOURCE_REMOVE ends this timer, so its id is forgotten before the event goes out; a
  // handler that destroys the window then finds nothing to cancel.
  window->pending_leave = 0;
  window->file_drag = false;
  emit(window, WindowEvent(WindowEvent::Kind::DragLeave));
  return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto window = window_of(data);
  if (!window || !window->file_drag) return;
  // Stopping the signal keeps the web view's own handler from seeing the end of a drag whose
  // motions it was never given.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave right before a drop; the leave counts only when no drop follows.
  cancel_pending_leave(*window);
  // The leave waits 50 milliseconds, and file_drag stays set meanwhile so that on_drag_drop still
  // recognizes the drag. The timer owns its WeakWindow, which GLib frees through the last argument
  // whether the timer fires or is removed.
  window->pending_leave = g_timeout_add_full(G_PRIORITY_DEFAULT, 50, &fire_drag_leave, new WeakWindow(window),
                                             [](gpointer weak) { delete static_cast<WeakWindow*>(weak); });
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto window = window_of(data);
  if (!window || !window->file_drag) return FALSE;
  // Must come before the data is asked for: otherwise the timer could fire while the data is on
  // its way, send DragLeave and make on_drag_data_received ignore the files.
  cancel_pending_leave(*window);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  // The data arrives later through drag-data-received; the drag is finished there and not here.
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  auto window = window_of(data);
  if (!window || !window->file_drag) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // The drag ends here, so the next one starts with DragEnter again.
  window->file_drag = false;
  WindowEvent event(WindowEvent::Kind::DragDrop);
  const double scale = scale_of(*window);
  event.x = x * scale;
  event.y = y * scale;
  // Null means the source sent no readable list. The drop is then still reported, with no paths,
  // so the application can end what DragEnter began.
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    event.paths = dropped_uri_paths(std::vector<std::string>(uris, uris + g_strv_length(uris)));
    g_strfreev(uris);
  }
  // Reports success without asking the source to delete its files, and does so before the
  // application handles the drop, so slow work there does not keep the source waiting.
  gtk_drag_finish(context, TRUE, FALSE, time);
  emit(window, std::move(event));
}

}  // namespace

std::vector<std::string> dropped_uri_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    gchar* host = nullptr;
    // GLib decodes the escapes to the bytes they stand for, without any character conversion.
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file of another machine is not the file of the same path here.
    const bool local = host == nullptr || std::string_view(host) == "localhost";
    if (path && local) paths.emplace_back(path);
    // Both strings are freed on each round, also for skipped entries; g_free accepts null.
    g_free(path);
    g_free(host);
  }
  return paths;
}

namespace {

// ---- Window signals -----------------------------------------------------------------------

// Keys go to the page first once it is ready. The window's own handling gives a key to the
// focused widget; the web view takes every key and passes it to the web process, and when the
// page leaves it unhandled WebKitGTK emits the same key on the window once more, which the view
// then lets through. So a menu key runs after the window's handling, where only a key no widget
// took arrives: one the page left, or one pressed while the focus is outside the page. Never
// both: the page's own key goes no further than the web process.
//
// While no page is ready (at the start, after a reload or a crash) a menu key acts at once,
// before the window's handling: a page that cannot answer would otherwise swallow it.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto window = window_of(data);
  if (!window || page_takes_keys(*window)) return FALSE;
  return activate_menu_shortcut(*window, *event) ? TRUE : FALSE;
}

gboolean on_key_press_after(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto window = window_of(data);
  // The opposite test to the one in on_key_press, so for a given readiness of the page one of the
  // two handlers acts and the other steps aside.
  if (!window || !page_takes_keys(*window)) return FALSE;
  return activate_menu_shortcut(*window, *event) ? TRUE : FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto window = window_of(data);
  if (!window) return FALSE;
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  // Dispatched directly because emit takes the event by value, and the answer has to be read from
  // this object afterwards.
  if (auto app = app_of(*window)) dispatch_window_event(*app, window, event);
  // TRUE keeps the window open. FALSE lets GTK go on to destroy it, which is also the result when
  // the application is gone and nobody could object.
  return event.close_prevented() ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  // Also keeps the core alive to the end of this method, although the erase below drops the
  // application's reference to it.
  auto window = window_of(data);
  if (!window) return;
  // The flags fall first, so that what runs below, the application's handlers included, already
  // sees a dead window. with_window tests the same flag on the same thread.
  window->alive = false;
  window->web_view_alive = false;
  cancel_pending_leave(*window);
  {
    // The link has its own mutex, so it is closed and emptied under it. The lock ends with this
    // block and is not held while the application's handlers run.
    std::lock_guard guard(window->link_mutex);
    window->link.open = false;
    window->link.queue.clear();
  }
  // GTK owns the widgets and is destroying them; the core holds plain pointers, and null is what
  // the other handlers and Window's methods test for.
  window->window = nullptr;
  window->view = nullptr;
  window->box = nullptr;
  window->menu_bar = nullptr;
  window->menu_shortcuts.clear();
  auto app = app_of(*window);
  if (!app) return;
  WindowEvent event(WindowEvent::Kind::Destroyed);
  // Sent while the window is still listed under its label, so handlers can look it up; the entry
  // goes right after.
  dispatch_window_event(*app, window, event);
  app->windows.erase(window->label);
  if (app->windows.empty()) {
    // Like every desktop application: the last window gone asks the application to quit.
    post_to_main([app] {
      // Counted again when the task runs: a window opened in the meantime, for example by a
      // handler of Destroyed, keeps the application running.
      if (app->windows.empty()) request_exit_from_outside(*app);
    });
  }
}

// GTK sends this signal for moves and resizes alike, and also when neither changed. The new values
// are compared with the last ones, so an event goes out just for what differs.
gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto window = window_of(data);
  if (!window || !window->window) return FALSE;
  const double scale = scale_of(*window);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window->window, &x, &y);
  gtk_window_get_size(window->window, &width, &height);
  const Position position{physical(x, scale), physical(y, scale)};
  const Size size{physical(width, scale), physical(height, scale)};
  const bool moved = window->last_position != position;
  const bool resized = window->last_size != size;
  // Stored before the events are sent, so a handler that moves or resizes the window again is
  // compared with the current values and not with the old ones.
  window->last_position = position;
  window->last_size = size;
  if (resized) {
    WindowEvent event(WindowEvent::Kind::Resized);
    event.size = size;
    emit(window, std::move(event));
  }
  if (moved) {
    WindowEvent event(WindowEvent::Kind::Moved);
    event.position = position;
    emit(window, std::move(event));
  }
  // FALSE lets GTK go on with its own handling of the new size.
  return FALSE;
}

void on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto window = window_of(data);
  if (!window || !window->window) return;
  const bool active = gtk_window_is_active(window->window) != FALSE;
  // The property can be notified without a change; comparing with the stored value keeps repeated
  // Focused events from the application.
  if (active == window->active) return;
  window->active = active;
  WindowEvent event(WindowEvent::Kind::Focused);
  event.focused = active;
  emit(window, std::move(event));
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto window = window_of(data);
  if (!window || !window->window) return;
  WindowEvent event(WindowEvent::Kind::ScaleFactorChanged);
  // Carries the new scale, by which positions and sizes reported from now on are multiplied.
  event.scale = scale_of(*window);
  emit(window, std::move(event));
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
  auto window = window_of(data);
  if (!window) return FALSE;
  WindowEvent event(WindowEvent::Kind::StateChanged);
  event.state = state_bits(state->new_window_state);
  event.changed = state_bits(state->changed_mask);
  window->state = event.state;
  // A change in a state that state_bits leaves out, such as the sticky one, gives 0 here and is
  // not reported.
  if (event.changed != 0) emit(window, std::move(event));
  return FALSE;
}

// ---- Placement ----------------------------------------------------------------------------

GdkRectangle work_area() {
  // This size stands when there is no display or monitor to ask, so that place always has an area
  // to work with.
  GdkRectangle area{0, 0, 1280, 800};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // GDK may know no primary monitor, as happens on Wayland; the first one is used then.
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// Sets the first size and position, and must run before the window is shown. A finite position in
// both directions is used as given; otherwise the window is shrunk to fit the work area and
// centred.
void place(GtkWindow* window, const WindowSpec& spec) {
  int width = logical(spec.width);
  int height = logical(spec.height);
  // A missing minimum counts as 1, because GTK does not accept a window size of 0.
  const int min_width = logical(spec.min_width.value_or(1));
  const int min_height = logical(spec.min_height.value_or(1));
  if (spec.min_width || spec.min_height) {
    GdkGeometry hints{};
    hints.min_width = min_width;
    hints.min_height = min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // One coordinate alone, or one that is NaN or infinite, is not a position, and the window is
  // centred instead.
  if (spec.x && spec.y && std::isfinite(*spec.x) && std::isfinite(*spec.y)) {
    gtk_window_set_default_size(window, std::max(width, min_width), std::max(height, min_height));
    gtk_window_move(window, logical(*spec.x), logical(*spec.y));
    return;
  }
  const GdkRectangle area = work_area();
  const int margin = logical(spec.center_margin);
  // In an area 1280 wide, a width of 1400 with a margin of 20 becomes 1240. The minimum is applied
  // last and wins, even if the window then reaches past the margin or the area.
  width = std::max(min_width, std::min(width, area.width - 2 * margin));
  height = std::max(min_height, std::min(height, area.height - 2 * margin));
  gtk_window_set_default_size(window, width, height);
  // Continuing with 1240 in 1280, the window starts 20 from the area's left edge. When the minimum
  // exceeds the area the offset is held at 0, so the title bar side stays in reach. Adding the
  // area's origin respects panels and other monitors.
  gtk_window_move(window, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
}

// The caller owns the result and must release it once the view has taken it.
WebKitSettings* view_settings(const AppContext& context) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, context.page_console ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // A page that was left is not kept in memory, so going back loads it afresh.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_default_charset(settings, "utf-8");
  return settings;
}

std::string page_uri(const AppContext& context, std::string_view page) {
  while (page.starts_with('/')) page.remove_prefix(1);
  // Leading slashes are gone by now, so index.html and /index.html give the same address, and an
  // empty page gives the origin with a single slash.
  return context.asset_origin() + "/" + std::string(page);
}

}  // namespace

// Must run on the main thread, as it works on GTK and on app.windows without a lock. Both refusals
// come before anything is built, so a failed call leaves no half-made window behind.
Result<Window> create_window_on_main(AppCore& app, WindowSpec spec) {
  if (spec.label.empty()) return std::unexpected("A window needs a label.");
  // The label is the key in app.windows and what on_destroy erases by, so two live windows cannot
  // share one.
  if (app.windows.contains(spec.label)) return std::unexpected(fmt::format("A window labelled {} exists.", spec.label));
  auto core = std::make_shared<WindowCore>();
  core->app = app.weak_from_this();
  core->label = spec.label;

  // The window's own folders go before the application's, but web_context heeds them for the first
  // window alone.
  WebKitWebContext* context = web_context(app, spec.data_dir ? spec.data_dir : app.paths.data_dir,
                                          spec.cache_dir ? spec.cache_dir : app.paths.cache_dir);

  GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(window_widget);
  core->window = window;
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_decorated(window, spec.decorated ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window, spec.take_focus ? TRUE : FALSE);
  place(window, spec);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  core->box = GTK_BOX(box);
  gtk_container_add(GTK_CONTAINER(window), box);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The page interface and the start scripts are put in place before the view exists, so the first
  // document already has them.
  attach_page_interface(app, core, content);
  for (const std::string& script : spec.init_scripts) {
    // Runs in the top frame, before the page's own scripts; embedded frames do not get it.
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  WebKitSettings* settings = view_settings(app.context);
  // WebKit accepts the context, the content manager and the automation flag only at construction,
  // so the view is made through g_object_new with properties instead of setters.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            app.context.automation ? TRUE : FALSE, nullptr));
  // The view holds its own references to both by now.
  g_object_unref(settings);
  g_object_unref(content);
  core->view = view;
  // Packed from the end and set to expand, the view fills the box and leaves its top free for
  // other widgets.
  gtk_box_pack_end(core->box, GTK_WIDGET(view), TRUE, TRUE, 0);
  // Waits until core->view is set, since the colour goes to the view as well as to the window.
  if (spec.background) apply_background(*core, *spec.background);

  // The signals are connected before the page is loaded below, so its first policy decision and
  // load event are not missed.
  connect(window, "key-press-event", &on_key_press, core);
  connect_after(window, "key-press-event", &on_key_press_after, core);
  connect(window, "delete-event", &on_delete, core);
  connect(window, "destroy", &on_destroy, core);
  connect(window, "configure-event", &on_configure, core);
  connect(window, "notify::is-active", &on_active_changed, core);
  connect(window, "notify::scale-factor", &on_scale_changed, core);
  connect(window, "window-state-event", &on_window_state, core);
  connect(view, "decide-policy", &on_decide_policy, core);
  connect(view, "create", &on_create, core);
  connect(view, "context-menu", &on_context_menu, core);
  connect(view, "permission-request", &on_permission_request, core);
  connect(view, "load-changed", &on_load_changed, core);
  connect(view, "load-failed", &on_load_failed, core);
  connect(view, "web-process-terminated", &on_web_process_terminated, core);
  connect(view, "close", &on_view_close, core);
  // The buttons and drags are watched on the view, not the window, because the view covers the
  // content and receives them first.
  connect(view, "button-press-event", &on_button_press, core);
  connect(view, "button-release-event", &on_button_release, core);
  connect(view, "drag-motion", &on_drag_motion, core);
  connect(view, "drag-leave", &on_drag_leave, core);
  connect(view, "drag-drop", &on_drag_drop, core);
  connect(view, "drag-data-received", &on_drag_data_received, core);

  // Listed before the load starts, so the window can be found by its label as soon as the page
  // runs.
  app.windows.emplace(core->label, core);
  install_menu_bar(app, *core);
  webkit_web_view_load_uri(view, page_uri(app.context, spec.page).c_str());
  // A hidden window loads its page all the same and appears with a later show() or present().
  if (spec.visible) gtk_widget_show_all(window_widget);
  return Window(core);
}

// ---- Window -------------------------------------------------------------------------------

namespace {

// Runs `work` on the main thread with the live window, or reports that it is gone.
template <class R, class Work>
Result<R> with_window(const std::shared_ptr<WindowCore>& core, Work work) {
  auto app = core->app.lock();
  if (!app) return std::unexpected("The application is gone.");
  // Waits for the main thread to finish, which is why the work may capture the caller's arguments
  // by reference.
  return AppHandle(app).run_on_main_sync<Result<R>>([&]() -> Result<R> {
    // Tested on the main thread, where on_destroy runs too, so the window cannot disappear between
    // this test and the work. A test on the calling thread would have that gap.
    if (!core->alive || !core->window) return std::unexpected(fmt::format("The window {} is gone.", core->label));
    return work(*core);
  });
}

GdkWindowEdge gdk_edge(WindowEdge edge) {
  switch (edge) {
    case WindowEdge::North: return GDK_WINDOW_EDGE_NORTH;
    case WindowEdge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case WindowEdge::East: return GDK_WINDOW_EDGE_EAST;
    case WindowEdge::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case WindowEdge::South: return GDK_WINDOW_EDGE_SOUTH;
    case WindowEdge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case WindowEdge::West: return GDK_WINDOW_EDGE_WEST;
    case WindowEdge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
  }
  // Reached only for a value outside the enum; it gives the usual resize corner.
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

GdkWindowState gdk_state(WindowCore& window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.window));
  // The GDK window exists only once the widget is realized. Before that no state bit is set, so
  // is_minimized, is_fullscreen and is_tiled answer false.
  return gdk_window ? gdk_window_get_state(gdk_window) : static_cast<GdkWindowState>(0);
}

}  // namespace

const std::string& Window::label() const {
  return core_->label;
}

AppHandle Window::app() const {
  auto app = core_->app.lock();
  // Unlike the methods that go through with_window, this one has no Result to report the missing
  // application with, so it ends the program.
  if (!app) tv::fatal_error("A window outlived its application.");
  return AppHandle(std::move(app));
}

bool Window::is_alive() const {
  // Read directly, without going to the main thread; the window may end right after a true answer,
  // and with_window tests again for that reason.
  return core_->alive;
}

bool Window::has_web_view() const {
  return core_->alive && core_->web_view_alive;
}

Result<bool> Window::is_minimized() const {
  return with_window<bool>(core_, [](WindowCore& w) { return (gdk_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

Result<bool> Window::is_maximized() const {
  return with_window<bool>(core_, [](WindowCore& w) { return gtk_window_is_maximized(w.window) != FALSE; });
}

Result<bool> Window::is_fullscreen() const {
  return with_window<bool>(core_, [](WindowCore& w) { return (gdk_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
}

Result<bool> Window::is_focused() const {
  return with_window<bool>(core_, [](WindowCore& w) { return gtk_window_is_active(w.window) != FALSE; });
}

Result<bool> Window::is_visible() const {
  // Asks whether the window is mapped, which is stricter than having been told to show.
  return with_window<bool>(core_, [](WindowCore& w) { return gtk_widget_get_mapped(GTK_WIDGET(w.window)) != FALSE; });
}

Result<bool> Window::is_tiled() const {
  return with_window<bool>(core_, [](WindowCore& w) { return (gdk_state(w) & GDK_WINDOW_STATE_TILED) != 0; });
}

Result<double> Window::scale_factor() const {
  return with_window<double>(core_, [](WindowCore& w) { return scale_of(w); });
}

Result<Position> Window::outer_position() const {
  return with_window<Position>(core_, [](WindowCore& w) {
    int x = 0, y = 0;
    gtk_window_get_position(w.window, &x, &y);
    const double scale = scale_of(w);
    // Converted as in on_configure, so the value can be compared with the position in a Moved
    // event.
    return Position{physical(x, scale), physical(y, scale)};
  });
}

Result<Size> Window::inner_size() const {
  return with_window<Size>(core_, [](WindowCore& w) {
    int width = 0, height = 0;
    gtk_window_get_size(w.window, &width, &height);
    const double scale = scale_of(w);
    return Size{physical(width, scale), physical(height, scale)};
  });
}

Result<void> Window::maximize() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    // This and the other state changes are requests to the window manager. They return before it
    // has acted, so a getter called right after may still give the old state.
    gtk_window_maximize(w.window);
    return {};
  });
}

Result<void> Window::unmaximize() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_window_unmaximize(w.window);
    return {};
  });
}

Result<void> Window::toggle_maximize() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    // Reading and changing happen in one task on the main thread, so no other call can slip in
    // between them.
    if (gtk_window_is_maximized(w.window)) {
      gtk_window_unmaximize(w.window);
    } else {
      gtk_window_maximize(w.window);
    }
    return {};
  });
}

Result<void> Window::minimize() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_window_iconify(w.window);
    return {};
  });
}

Result<void> Window::unminimize() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_window_deiconify(w.window);
    return {};
  });
}

Result<void> Window::set_fullscreen(bool on) const {
  return with_window<void>(core_, [on](WindowCore& w) -> Result<void> {
    if (on) {
      gtk_window_fullscreen(w.window);
    } else {
      gtk_window_unfullscreen(w.window);
    }
    return {};
  });
}

Result<void> Window::show() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_widget_show_all(GTK_WIDGET(w.window));
    return {};
  });
}

Result<void> Window::hide() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_widget_hide(GTK_WIDGET(w.window));
    return {};
  });
}

Result<void> Window::set_focus() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    gtk_window_present(w.window);
    // Raising the window does not by itself put the focus in the page; grabbing it sends the keys
    // to the view.
    if (w.view) gtk_widget_grab_focus(GTK_WIDGET(w.view));
    return {};
  });
}

Result<void> Window::set_title(std::string title) const {
  return with_window<void>(core_, [&](WindowCore& w) -> Result<void> {
    gtk_window_set_title(w.window, title.c_str());
    return {};
  });
}

Result<void> Window::set_background(Rgba color) const {
  return with_window<void>(core_, [&](WindowCore& w) -> Result<void> {
    apply_background(w, color);
    return {};
  });
}

Result<void> Window::set_decorated(bool on) const {
  return with_window<void>(core_, [on](WindowCore& w) -> Result<void> {
    gtk_window_set_decorated(w.window, on ? TRUE : FALSE);
    return {};
  });
}

Result<void> Window::present(std::optional<std::string> startup_id) const {
  return with_window<void>(core_, [&](WindowCore& w) -> Result<void> {
    // The id must be set before the window is presented, as the desktop uses it to match the
    // window to the launch that asked for it and to allow the focus. An empty id is skipped.
    if (startup_id && !startup_id->empty()) gtk_window_set_startup_id(w.window, startup_id->c_str());
    gtk_widget_show_all(GTK_WIDGET(w.window));
    gtk_window_present(w.window);
    return {};
  });
}

Result<void> Window::start_dragging() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    // The window manager needs the button, place and time of a real press. on_button_release
    // clears the stored one, so a request that arrives after the release is refused here.
    if (!w.last_press) return std::unexpected("No pointer button is down on the window.");
    gtk_window_begin_move_drag(w.window, static_cast<gint>(w.last_press->button), logical(w.last_press->x_root),
                               logical(w.last_press->y_root), w.last_press->time);
    return {};
  });
}

Result<void> Window::start_resizing(WindowEdge edge) const {
  return with_window<void>(core_, [edge](WindowCore& w) -> Result<void> {
    if (!w.last_press) return std::unexpected("No pointer button is down on the window.");
    // Works from the same stored press as start_dragging; the edge says which side follows the
    // pointer.
    gtk_window_begin_resize_drag(w.window, gdk_edge(edge), static_cast<gint>(w.last_press->button),
                                 logical(w.last_press->x_root), logical(w.last_press->y_root), w.last_press->time);
    return {};
  });
}

Result<void> Window::reload() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    if (!w.view) return std::unexpected("The window has no web view.");
    webkit_web_view_reload(w.view);
    return {};
  });
}

Result<void> Window::terminate_web_process() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    if (!w.view) return std::unexpected("The window has no web view.");
    // Ends up in on_web_process_terminated like a crash, so the page is loaded again, and the
    // third such end within the crash window leaves the view dead.
    webkit_web_view_terminate_web_process(w.view);
    return {};
  });
}

Result<void> Window::close() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    // The polite way: on_delete asks the application first, so success here means the request was
    // made, not that the window is gone.
    gtk_window_close(w.window);
    return {};
  });
}

Result<void> Window::destroy() const {
  return with_window<void>(core_, [](WindowCore& w) -> Result<void> {
    // Gives the application no chance to refuse. on_destroy runs during this call and clears the
    // core's pointers, so nothing after it may use w.window; the core itself is still held by the
    // caller's Window.
    gtk_widget_destroy(GTK_WIDGET(w.window));
    return {};
  });
}

}  // namespace tvfw
