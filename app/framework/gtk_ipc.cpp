// Page commands and host-to-page channels over WebKit's script messages.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include <fmt/format.h>

#include "app/framework/gtk_core.h"
#include "app/framework/page_interface.h"
#include "core/base/fatal.h"
#include "core/base/log.h"

namespace tvfw {

namespace {

// Carries calls from the page to the application and messages from the application to the page. A
// call arrives in `on_page_message`, becomes an `InvokeCore`, and `dispatch` hands it to the
// window, a plugin or the application's queue; its answer is posted back to the main thread, where
// the WebKit reply is released. In the other direction a `Channel` appends to the window's queue
// under `link_mutex`, and `flush` delivers it in batches, one at a time. The generation number
// ties calls and channels to the document they came from, so that nothing reaches a later page by
// mistake.
constexpr std::string_view log_target = "tessaravine_framework";
// One delivery carries at most this much text; the rest follows in the next.
constexpr std::size_t batch_limit = 4 * 1024 * 1024;
// Framework commands of the window itself; they need a grant like every "plugin:" command.
constexpr std::string_view start_dragging_command = "plugin:window|start_dragging";
constexpr std::string_view toggle_maximize_command = "plugin:window|internal_toggle_maximize";

using WeakWindow = std::weak_ptr<WindowCore>;

// Uses up one reference each of `reply` and `context`, either of which may be null. Runs on the
// main thread, by way of `post_to_main`. Creating the string value needs a context, so a success
// without one goes out as an error message.
void release_reply(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& text) {
  if (reply) {
    if (ok && context) {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
    webkit_script_message_reply_unref(reply);
  }
  if (context) g_object_unref(context);
}

void schedule_flush(const std::shared_ptr<WindowCore>& window);

// Ends one delivery and starts the next if messages gathered meanwhile. It owns the weak pointer
// that `flush` allocated, and frees it even when the window is gone.
void on_delivered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WeakWindow> weak(static_cast<WeakWindow*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);  // the page went away meanwhile: its channels are closed already
  auto window = weak->lock();
  if (!window) return;
  bool more = false;
  {
    std::lock_guard guard(window->link_mutex);
    window->link.in_flight = false;
    more = window->link.open && !window->link.queue.empty() && !window->link.flush_pending;
    // Set under the same lock that cleared `in_flight`; otherwise a `send_text` in between would
    // see both flags down and post a second flush.
    if (more) window->link.flush_pending = true;
  }
  if (more) schedule_flush(window);
}

// Moves messages out under the lock but calls WebKit without it, so that senders on other threads
// do not wait for the page. Allowing one delivery in flight keeps the batches in order.
void flush(const std::shared_ptr<WindowCore>& window) {
  std::vector<std::pair<std::uint64_t, std::string>> batch;
  {
    std::lock_guard guard(window->link_mutex);
    // Cleared before the early return, so that a later send can post a new flush.
    window->link.flush_pending = false;
    if (!window->link.open || window->link.in_flight || window->link.queue.empty()) return;
    std::size_t size = 0;
    // The first message is taken whatever its size, or one above the limit would block the queue
    // for good. With texts of 3 MiB and 2 MiB the first goes alone, since 3 + 2 is not below 4;
    // the second follows from `on_delivered`.
    while (!window->link.queue.empty() &&
           (batch.empty() || size + window->link.queue.front().second.size() < batch_limit)) {
      size += window->link.queue.front().second.size();
      batch.push_back(std::move(window->link.queue.front()));
      window->link.queue.pop_front();
    }
    window->link.in_flight = true;
  }
  if (!window->view) return;
  GVariantBuilder arguments;
  // WebKit exposes each key of this dictionary to the script as a variable, so the name "batch"
  // has to match what the delivery function reads.
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  const std::string text = delivery_batch(batch);
  g_variant_builder_add(&arguments, "{sv}", "batch", g_variant_new_string(text.c_str()));
  const std::string_view body = page_delivery_function();
  // WebKit takes a reference of its own but leaves a floating one alone: handed over floating,
  // every delivery's arguments (the whole batch, twice) stayed in memory for good.
  GVariant* packed = g_variant_ref_sink(g_variant_builder_end(&arguments));
  webkit_web_view_call_async_javascript_function(window->view, body.data(), static_cast<gssize>(body.size()), packed,
                                                 nullptr, nullptr, nullptr, &on_delivered, new WeakWindow(window));
  g_variant_unref(packed);
}

// Callers set `flush_pending` first, which keeps it to one posted flush at a time. The weak
// pointer lets the window go away before the work runs.
void schedule_flush(const std::shared_ptr<WindowCore>& window) {
  post_to_main([weak = WeakWindow(window)] {
    if (auto live = weak.lock()) flush(live);
  });
}

void run_window_command(const std::shared_ptr<WindowCore>& window, std::string_view command, const Invoke& invoke) {
  const Window handle(window);
  Result<void> done;
  if (command == start_dragging_command) {
    done = handle.start_dragging();
  } else if (command == toggle_maximize_command) {
    done = handle.toggle_maximize();
  } else {
    invoke.reject(fmt::format("Command {} not found", command));
    return;
  }
  if (done) {
    invoke.resolve(nullptr);
  } else {
    invoke.reject(done.error());
  }
}

// Routes a call by its name. "plugin:window|start_dragging" loses its first 7 characters, the bar
// is then at 6, and the plugin name is "window". Names without the prefix go to the application's
// queue.
void dispatch(AppCore& app, const std::shared_ptr<WindowCore>& window, Invoke invoke) {
  const std::string& command = invoke.command();
  if (command.starts_with("plugin:")) {
    // The grant is checked before any lookup, so a command without one is refused the same way
    // whether or not it exists.
    if (auto refused = refuse_command(app.context.grants, command, window->label)) {
      invoke.reject(*refused);
      return;
    }
    const std::string_view rest = std::string_view(command).substr(7);
    const auto bar = rest.find('|');
    const std::string_view plugin_name = rest.substr(0, bar);
    // Comes before the plugin list, so a plugin that calls itself "window" is not reached.
    if (plugin_name == "window") {
      run_window_command(window, command, invoke);
      return;
    }
    for (const auto& plugin : app.plugins) {
      // Without a bar the whole rest is taken as the plugin name and there is no command to run,
      // so the call ends as not found.
      if (plugin->name() == plugin_name && bar != std::string_view::npos) {
        plugin->command(rest.substr(bar + 1), invoke);
        return;
      }
    }
    invoke.reject(fmt::format("Command {} not found", command));
    return;
  }
  if (!app.invoke_queue) {
    invoke.reject(fmt::format("Command {} not found", command));
    return;
  }
  // The queue gets a copy, which leaves `invoke` usable for the rejection if the send fails.
  if (!app.invoke_queue->send(invoke)) invoke.reject("The application no longer takes commands.");
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto window = static_cast<WeakWindow*>(data)->lock();
  auto app = window ? window->app.lock() : nullptr;
  // Answers at once on the reply WebKit lent to the handler. TRUE tells WebKit that the message
  // was handled.
  auto refuse = [&](const char* why) {
    webkit_script_message_reply_return_error_message(reply, why);
    return TRUE;
  };
  if (!window || !app || !window->view) return refuse("The window is gone.");
  // Only the chosen window's page, on the asset origin, is heard.
  const char* uri = webkit_web_view_get_uri(window->view);
  if (window->label != app->context.ipc_window ||
      !uri_on_origin(uri ? uri : "", app->context.asset_scheme, app->context.asset_host)) {
    tv::log::warn(log_target, "A page message from {} in window {} was dropped.", uri ? uri : "(no page)",
                  window->label);
    return refuse("The message was dropped.");
  }
  if (!jsc_value_is_string(value)) return refuse("The page message is not text.");
  gchar* raw = jsc_value_to_string(value);
  auto call = parse_page_call(raw ? raw : "");
  g_free(raw);
  if (!call) return refuse(call.error().c_str());

  auto core = std::make_shared<InvokeCore>();
  core->app = app;
  core->window = window;
  {
    std::lock_guard guard(window->link_mutex);
    // Recorded on arrival: if the page is replaced before the handler runs, channels made from
    // this call belong to the old page and are dead from the start.
    core->generation = window->link.generation;
  }
  core->command = std::move(call->command);
  core->window_label = window->label;
  core->args = std::move(call->args);
  // The answer may come long after this handler returns, so the reply and the context each get a
  // reference, which `release_reply` gives back.
  core->reply = webkit_script_message_reply_ref(reply);
  core->js_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  dispatch(*app, window, Invoke(std::move(core)));
  return TRUE;
}

// GLib runs this when the signal connection is destroyed, which frees the weak pointer allocated
// in `attach_page_interface`.
void drop_weak_window(gpointer data, GClosure*) {
  delete static_cast<WeakWindow*>(data);
}

}  // namespace

void attach_page_interface(AppCore&, const std::shared_ptr<WindowCore>& window, WebKitUserContentManager* content) {
  const std::string signal = fmt::format("script-message-with-reply-received::{}", page_message_handler);
  // Connected before the handler is registered, so that no message can arrive while nobody
  // listens.
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_page_message), new WeakWindow(window), &drop_weak_window,
                        static_cast<GConnectFlags>(0));
  const std::string handler(page_message_handler);
  const std::string world(page_bridge_world);
  // The handler exists only in the bridge's script world. The page's own scripts do not see it and
  // have to go through the bridge script.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), world.c_str());

  const std::string interface(page_interface_script());
  // Both scripts are injected at document start, ahead of the page's own, and only in the top
  // frame, so embedded frames do not get the interface.
  WebKitUserScript* page_side = webkit_user_script_new(interface.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, page_side);
  webkit_user_script_unref(page_side);
  const std::string bridge(page_bridge_script());
  WebKitUserScript* bridge_side =
      webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge_side);
  webkit_user_script_unref(bridge_side);
}

// A channel made under generation 1 finds 2 here and its sends return false. A claim on the keys
// lapses the same way, until the new page makes its own. `in_flight` is left alone, since
// `on_delivered` still clears it.
void close_page_generation(WindowCore& window) {
  std::lock_guard guard(window.link_mutex);
  ++window.link.generation;
  window.link.queue.clear();
}

// ---- InvokeCore and Invoke ----------------------------------------------------------------

InvokeCore::~InvokeCore() {
  // Reached when the last holder lets go of the call; one that was answered has already given its
  // reply away.
  if (answered.exchange(true)) return;
  // Never leave the page's promise waiting.
  post_to_main([reply = reply, context = js_context, text = fmt::format("The command {} gave no answer.", command)] {
    release_reply(reply, context, false, text);
  });
}

void InvokeCore::answer(bool ok, std::string text) {
  // The exchange lets exactly one answer through, from whichever thread comes first; later ones
  // are dropped without notice.
  if (answered.exchange(true)) return;
  post_to_main([reply = std::exchange(reply, nullptr), context = std::exchange(js_context, nullptr), ok,
                text = std::move(text)] { release_reply(reply, context, ok, text); });
}

const std::string& Invoke::command() const {
  return core_->command;
}

const std::string& Invoke::window_label() const {
  return core_->window_label;
}

const Json& Invoke::args() const {
  return core_->args;
}

// The page receives JSON text in a string, not a script object; a rejection carries its message as
// plain text.
void Invoke::resolve(const Json& value) const {
  core_->answer(true, json_text(value));
}

void Invoke::reject(std::string_view message) const {
  core_->answer(false, std::string(message));
}

// Returns nothing when the arguments are no object, the name is absent or the value is not a
// channel id. The channel takes the generation of the call, not the window's current one.
std::optional<Channel> Invoke::channel_arg(std::string_view name) const {
  if (!core_->args.is_object()) return std::nullopt;
  const auto it = core_->args.find(name);
  if (it == core_->args.end()) return std::nullopt;
  const auto id = channel_id_of(*it);
  if (!id) return std::nullopt;
  auto channel = std::make_shared<ChannelCore>();
  channel->window = core_->window;
  channel->id = *id;
  channel->generation = core_->generation;
  return Channel(std::move(channel));
}

AppHandle Invoke::app() const {
  auto app = core_->app.lock();
  if (!app) tv::fatal_error("A page command outlived its application.");
  return AppHandle(std::move(app));
}

// ---- Channel ------------------------------------------------------------------------------

std::uint64_t Channel::id() const {
  return core_->id;
}

// Only a snapshot: the page can go away right after, so the result of a send is what counts.
bool Channel::alive() const {
  auto window = core_->window.lock();
  if (!window) return false;
  std::lock_guard guard(window->link_mutex);
  return window->link.open && window->link.generation == core_->generation;
}

bool Channel::send(const Json& message) const {
  return send_text(json_text(message));
}

// True means queued, not delivered: the page may still go away and take the queue with it.
bool Channel::send_text(std::string text) const {
  auto window = core_->window.lock();
  if (!window) return false;
  bool schedule = false;
  {
    std::lock_guard guard(window->link_mutex);
    // Checked under the lock that also guards the append, so `close_page_generation` cannot slip
    // in between and leave an old page's message in the queue.
    if (!window->link.open || window->link.generation != core_->generation) return false;
    window->link.queue.emplace_back(core_->id, std::move(text));
    // A pending flush or the end of the running delivery will pick the message up. Three sends
    // before the main loop turns thus cost one flush.
    if (!window->link.flush_pending && !window->link.in_flight) {
      window->link.flush_pending = true;
      schedule = true;
    }
  }
  if (schedule) schedule_flush(window);
  return true;
}

// Records the claim under the channel's generation, so it needs no withdrawal when the page goes
// away.
bool Channel::take_keys_first() const {
  auto window = core_->window.lock();
  if (!window) return false;
  std::lock_guard guard(window->link_mutex);
  if (!window->link.open || window->link.generation != core_->generation) return false;
  window->link.keys_generation = core_->generation;
  return true;
}

bool page_takes_keys(WindowCore& window) {
  std::lock_guard guard(window.link_mutex);
  // `keys_generation` starts at 0 and `generation` at 1, so no page has the keys first until it
  // asks.
  return window.link.open && window.link.keys_generation == window.link.generation;
}

}  // namespace tvfw
