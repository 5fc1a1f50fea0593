#include "app/framework/window.h"

#include <gtest/gtest.h>

namespace tvfw {
namespace {

TEST(DroppedUriPaths, HandsOverTheBytesTheUrisName) {
  const std::vector<std::string> uris{
      "file:///tmp/notes%FF.md",        // not UTF-8: the byte itself, never U+FFFD
      "file:///tmp/notes%EF%BF%BD.md",  // the name U+FFFD would have led to
      "file:///tmp/a%20b/%C3%BCber.txt",
      "file://localhost/tmp/local.md",
      "file://server/share/x.md",  // another machine's file
      "https://example.com/a.md",
      "file:///tmp/nul%00.md",  // would end the name early
      "not a uri",
  };
  const std::vector<std::string> expected{
      "/tmp/notes\xFF.md",
      "/tmp/notes\xEF\xBF\xBD.md",
      "/tmp/a b/\xC3\xBC"
      "ber.txt",
      "/tmp/local.md",
  };
  EXPECT_EQ(dropped_uri_paths(uris), expected);
}

}  // namespace
}  // namespace tvfw
