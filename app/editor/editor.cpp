#include "app/editor/editor.h"

#include <fmt/format.h>

#include "app/editor/local_file_scheme.h"
#include "app/editor/page_handshake.h"
#include "app/editor/page_inbound.h"
#include "app/start/test_hooks.h"
#include "core/base/ascii.h"
#include "core/base/log.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::web";

tvfw::SchemeResponse scheme_response(LocalFileAnswer answer) {
  tvfw::SchemeResponse response{answer.status, {}, {}, std::move(answer.body)};
  for (auto& [name, value] : answer.headers) {
    // The framework sends the type as its header itself.
    if (eq_ignore_ascii_case(name, "Content-Type")) {
      response.content_type = std::move(value);
    } else {
      response.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  return response;
}

}  // namespace

tvfw::Builder& register_local_file_scheme(tvfw::Builder& builder) {
  return builder.register_async_uri_scheme(
      std::string(local_file_scheme),
      [](const tvfw::AppHandle& app, tvfw::SchemeRequest request, tvfw::Responder responder) {
        auto shell = app.try_state<Shell>();
        if (!shell) {
          // Before the setup made the shell there are no tabs, and no page that shows their media.
          responder.respond(scheme_response(local_file_error_response(404)));
          return;
        }
        std::string method = request.method;
        serve_local_file_request(std::move(shell), std::move(request),
                                 [responder, method = std::move(method)](LocalFileAnswer answer) {
                                   test_hooks::report_local_file(method, answer.status, answer.headers);
                                   responder.respond(scheme_response(std::move(answer)));
                                 });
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
