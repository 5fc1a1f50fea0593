#pragma once
// Custom URI schemes answered by the application, from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvfw {

struct ResponderCore;
class AppHandle;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string uri;
  std::string method;
  std::string host;
  std::string path;  // still percent-encoded, without the query
  Headers headers;
  // The first header of that name, compared without case.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;  // also sent as the Content-Type header
  Headers headers;
  std::string body;
};

// Answers one request once, from any thread. A responder dropped without an answer fails the
// request, so the page never waits for ever.
class Responder {
 public:
  explicit Responder(std::shared_ptr<ResponderCore> core) : core_(std::move(core)) {}
  void respond(SchemeResponse response) const;
  void fail(std::string_view message) const;

 private:
  std::shared_ptr<ResponderCore> core_;
};

// Called on the main thread; must return at once and answer through the responder.
using SchemeHandler = std::function<void(const AppHandle&, SchemeRequest, Responder)>;

// The host and the still percent-encoded path (no query, no fragment) of a request's URI. A
// malformed escape ("%zz") stays in the path as it came, so the request still reaches its
// handler: the page server answers a path it does not hold with the page.
struct RequestTarget {
  std::string host;
  std::string path;
};
[[nodiscard]] RequestTarget request_target(std::string_view uri);

// The standard reason phrase of a status code ("Partial Content").
[[nodiscard]] std::string_view reason_phrase(int status);

}  // namespace tvfw
