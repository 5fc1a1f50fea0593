// Custom URI schemes over WebKit's scheme requests: the asset scheme and the application's own.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include <libsoup/soup.h>

#include <fmt/format.h>

#include "app/framework/byte_range.h"
#include "app/framework/gtk_core.h"
#include "app/framework/page_interface.h"
#include "core/base/ascii.h"
#include "core/base/log.h"

namespace tvfw {

namespace {


// Answers WebKit's requests for the registered schemes. register_schemes hands each SchemeEntry to
// WebKit; on_scheme_request then turns a request into a SchemeRequest and passes it with a
// Responder to the entry's handler, which for the asset scheme is serve_assets. The answer travels
// through ResponderCore::finish, which posts it to the main thread, where send_response builds
// WebKit's reply. The answered flag lets one answer through, and a request dropped without one is
// failed by the destructor.
void collect_header(const char* name, const char* value, gpointer data) {
  static_cast<Headers*>(data)->emplace_back(name ? name : "", value ? value : "");
}

SchemeRequest read_request(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  out.uri = uri ? uri : "";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  auto target = request_target(out.uri);
  out.host = std::move(target.host);
  out.path = std::move(target.path);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(headers, &collect_header, &out.headers);
  }
  return out;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<SchemeEntry*>(data);
  auto responder = std::make_shared<ResponderCore>();
  // This reference keeps the request alive until the task posted by ResponderCore has answered and
  // released it.
  responder->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  // The lock also holds the application for the length of the handler call.
  auto app = entry->app.lock();
  if (!app) {
    responder->finish(std::nullopt, "The application is gone.");
    return;
  }
  entry->handler(app->handle(), read_request(request), Responder(std::move(responder)));
}

// The page server: the asset origin's files, with their policy and byte ranges.
void serve_assets(const AppHandle& app, SchemeRequest request, Responder responder) {
  const AppContext& context = app.context();
  if (!tv::eq_ignore_ascii_case(request.host, context.asset_host)) {
    responder.respond(SchemeResponse{404, "text/plain", {}, "Not found"});
    return;
  }
  auto served = serve_asset(*context.assets, request.path, context.csp);
  if (!served) {
    responder.respond(SchemeResponse{404, "text/plain", {}, "Not found"});
    return;
  }
  SchemeResponse response;
  response.content_type = served->media_type;
  if (served->csp) response.headers.emplace_back("Content-Security-Policy", *served->csp);
  response.headers.emplace_back("Accept-Ranges", "bytes");
  const std::uint64_t length = served->body.size();
  const RangeDecision range = decide_range(request.header("Range"), length);
  switch (range.answer) {
    case RangeAnswer::Whole: response.body = std::move(served->body); break;
    case RangeAnswer::Partial:
      // With first at 100 and length() at 50 the body is bytes 100 to 149, while the length passed
      // to content_range stays that of the whole file.
      response.status = 206;
      response.headers.emplace_back("Content-Range", content_range(range.range, length));
      response.body = served->body.substr(range.range.first, range.range.length());
      break;
    case RangeAnswer::Unsatisfiable:
      response.status = 416;
      response.headers.emplace_back("Content-Range", fmt::format("bytes */{}", length));
      break;
  }
  responder.respond(std::move(response));
}

void free_string(gpointer data) {
  delete static_cast<std::string*>(data);
}

void send_response(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The body moves to the heap so that GBytes can use it without a copy; free_string deletes it
  // once the last reference to the bytes is gone, which may be long after this method returns.
  auto* body = new std::string(std::move(response.body));
  const auto length = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), &free_string, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  const std::string reason(reason_phrase(response.status));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    // The view takes the type from the response, but fetch() only sees the header.
    const std::string header = content_type_header(response.content_type);
    // Replaces rather than appends, so a Content-Type among the handler's own headers does not go
    // out as a second one.
    soup_message_headers_replace(headers, "Content-Type", header.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

}  // namespace

// The first match wins. The result points into this request's headers, so it must not be kept
// longer than the request.
std::optional<std::string_view> SchemeRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (tv::eq_ignore_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

// The parts stay percent-encoded: a path of /a%20b comes back as it is. A URI that both grammars
// refuse leaves host and path empty.
RequestTarget request_target(std::string_view uri) {
  RequestTarget target;
  const std::string text(uri);
  // WebKit passes a stray "%" on as it is; the strict grammar refuses it, the relaxed one keeps it.
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) {
    parsed =
        g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
  }
  if (parsed) {
    const char* host = g_uri_get_host(parsed);
    target.host = host ? host : "";
    const char* path = g_uri_get_path(parsed);
    target.path = path ? path : "";
    g_uri_unref(parsed);
  }
  return target;
}

std::string_view reason_phrase(int status) {
  const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
  return phrase ? phrase : "";
}

// Runs when the last Responder is dropped, on whatever thread that happens. The pointer is copied
// into the task, because this object is gone by the time the main thread fails the request.
ResponderCore::~ResponderCore() {
  if (!answered.exchange(true)) {
    post_to_main([request = request] {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "The request got no answer.");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      g_object_unref(request);
    });
  }
}

void ResponderCore::finish(std::optional<SchemeResponse> response, std::string error) {
  // The exchange makes the first caller the one that answers, even when two threads race; later
  // answers are dropped silently.
  if (answered.exchange(true)) return;
  post_to_main(
      [request = std::exchange(request, nullptr), response = std::move(response), error = std::move(error)]() mutable {
        if (response) {
          send_response(request, std::move(*response));
        } else {
          GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, error.c_str());
          webkit_uri_scheme_request_finish_error(request, failure);
          g_error_free(failure);
        }
        g_object_unref(request);
      });
}

void Responder::respond(SchemeResponse response) const {
  core_->finish(std::move(response), {});
}

void Responder::fail(std::string_view message) const {
  core_->finish(std::nullopt, std::string(message));
}

void register_schemes(AppCore& app, WebKitWebContext* context) {
  // WebKit gets a plain pointer to each entry with no destroy callback, so the entries must keep
  // their address and outlive the context.
  app.asset_scheme_entry =
      std::make_unique<SchemeEntry>(SchemeEntry{app.weak_from_this(), app.context.asset_scheme, &serve_assets});
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  auto add = [&](SchemeEntry& entry) {
    webkit_web_context_register_uri_scheme(context, entry.scheme.c_str(), &on_scheme_request, &entry, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, entry.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, entry.scheme.c_str());
  };
  add(*app.asset_scheme_entry);
  // The application's schemes are read once, when the context is made; one added to the list later
  // is not registered by this loop.
  for (const auto& entry : app.schemes) add(*entry);
}

}  // namespace tvfw
