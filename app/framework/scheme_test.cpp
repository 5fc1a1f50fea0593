/*
 * Pins how a request's URI splits into host and path, from plain paths to malformed escapes.
 */
#include "app/framework/scheme.h"

#include <gtest/gtest.h>

namespace tvfw {
namespace {

// Escapes must come through undecoded: in `/a%20b%2Fc` a decoded `%2F` would look like another
// folder separator. The query and fragment are cut, so `/assets/a.css?v=2#top` gives
// `/assets/a.css`, and a stray `%` in the query does no harm.
TEST(Scheme, ReadsTheHostAndTheEncodedPathOfARequest) {
  const struct {
    std::string_view uri;
    std::string_view host;
    std::string_view path;
  } cases[] = {
      {"tessaravine://localhost/index.html", "localhost", "/index.html"},
      {"tessaravine://localhost/", "localhost", "/"},
      {"tessaravine://localhost/assets/a.css?v=2#top", "localhost", "/assets/a.css"},
      {"tessaravine://localhost/a%20b%2Fc", "localhost", "/a%20b%2Fc"},
      // A stray percent sign is no reason to refuse the request: the page server falls back.
      {"tessaravine://localhost/a%zz", "localhost", "/a%zz"},
      {"tessaravine://localhost/100%", "localhost", "/100%"},
      {"tessaravinefile://localhost/home/u/50%off.png?x=%", "localhost", "/home/u/50%off.png"},
  };
  for (const auto& c : cases) {
    const RequestTarget target = request_target(c.uri);
    EXPECT_EQ(target.host, c.host) << c.uri;
    EXPECT_EQ(target.path, c.path) << c.uri;
  }
}

}  // namespace
}  // namespace tvfw
