#include "app/editor/editor.h"

#include <fmt/format.h>

#include "app/editor/page_handshake.h"
#include "app/editor/page_inbound.h"
#include "core/base/log.h"

namespace tv::app {

namespace {
constexpr std::string_view log_target = "tessaravine_lib::web";
}  // namespace

tvfw::Builder& register_local_file_scheme(tvfw::Builder& builder) {
  // Local files reach the page once the bridge serves them; until then every request misses.
  return builder.register_async_uri_scheme(
      std::string(local_file_scheme), [](const tvfw::AppHandle&, tvfw::SchemeRequest, tvfw::Responder responder) {
        responder.respond(tvfw::SchemeResponse{404, "text/plain", {}, "Not found"});
      });
}

void invoke_handler(tvfw::Invoke invoke) {
  // The page's answers come on this thread, after the command that would wait for them.
  refuse_page_waits_on_this_thread();
  const std::string& command = invoke.command();
  if (command == "editor_connect") {
    auto channel = invoke.channel_arg("channel");
    if (!channel) {
      invoke.reject("Parameter channel is required.");
      return;
    }
    log::info(log_target, "The page connected.");
    if (auto shell = invoke.app().try_state<Shell>()) connect_page(shell, page_channel_of(std::move(*channel)));
    invoke.resolve(nullptr);
    return;
  }
  if (command == "editor_message") {
    const tvfw::Json& args = invoke.args();
    const auto message = args.is_object() ? args.find("message") : args.end();
    if (message == args.end()) {
      invoke.reject("Parameter message is required.");
      return;
    }
    // Every message resolves the same way, understood or not: the page learns nothing of a
    // message it got wrong.
    if (auto shell = invoke.app().try_state<Shell>()) handle_page_message(shell, *message);
    invoke.resolve(nullptr);
    return;
  }
  invoke.reject(fmt::format("Unknown command {}.", command));
}

}  // namespace tv::app
