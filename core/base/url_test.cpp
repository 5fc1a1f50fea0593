#include "core/base/url.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

struct HrefCase {
  std::string_view input;
  std::string_view href;
};

// Expected values as a browser's address parser gives them.
TEST(Url, WritesBackWhatBrowsersWould) {
  const HrefCase cases[] = {
      // scheme and host in lower case, the path kept
      {"HTTP://EXAMPLE.COM/Path", "http://example.com/Path"},
      {"http://example.com", "http://example.com/"},
      {"https://example.com?q", "https://example.com/?q"},
      {"  \x01http://example.com/ \x1F", "http://example.com/"},
      {"ht\ttp://exa\nmple.com/a\rb", "http://example.com/ab"},
      // slashes forgiven, backslashes are slashes
      {"http:example.com/x", "http://example.com/x"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"https:////example.com///x", "https://example.com///x"},
      // default ports dropped, others kept, leading zeros read
      {"http://example.com:80/x", "http://example.com/x"},
      {"https://example.com:443", "https://example.com/"},
      {"https://example.com:80", "https://example.com:80/"},
      {"http://example.com:008080", "http://example.com:8080/"},
      {"http://example.com:/x", "http://example.com/x"},
      // user information
      {"http://user:pa ss@Example.com/", "http://user:pa%20ss@example.com/"},
      {"http://a@b@example.com/", "http://a%40b@example.com/"},
      {"http://:@example.com/", "http://example.com/"},
      {"http://user:@example.com/", "http://user@example.com/"},
      // dot segments, also percent-encoded ones
      {"http://a/b/../c/./d", "http://a/c/d"},
      {"http://a/b/%2e%2E/c", "http://a/c"},
      {"http://a/b/.%2e", "http://a/"},
      {"http://a/..", "http://a/"},
      {"http://a/b/.", "http://a/b/"},
      // percent-encoding of path, query and fragment, each with its own set
      {"https://a.b/c d?e f#g h", "https://a.b/c%20d?e%20f#g%20h"},
      {"http://a/{x}^`|\"<>", "http://a/%7Bx%7D%5E%60|%22%3C%3E"},
      {"http://a/?'`{", "http://a/?%27`{"},
      {"http://a/#'`{#", "http://a/#'%60{#"},
      {"http://a/%zz%41", "http://a/%zz%41"},
      {"http://a/ü?ü#ü", "http://a/%C3%BC?%C3%BC#%C3%BC"},
      {"http://a/#", "http://a/#"},
      {"http://a/?", "http://a/?"},
      // hosts: percent-decoded, IDNA, IPv4 in its many spellings, IPv6
      {"http://%65xample.com/", "http://example.com/"},
      {"http://Bücher.example/", "http://xn--bcher-kva.example/"},
      {"http://b%C3%BCcher.example/", "http://xn--bcher-kva.example/"},
      {"http://\xEF\xBD\x85xample.com/", "http://example.com/"},  // a full-width e
      {"http://XN--BCHER-KVA.example/", "http://xn--bcher-kva.example/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://999999999/", "http://59.154.201.255/"},
      {"http://192.168.1.2./", "http://192.168.1.2/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[0:0:0:0:0:0:0:0]/", "http://[::]/"},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      // file URLs
      {"file:///home/u/My%20Notes/a.md", "file:///home/u/My%20Notes/a.md"},
      {"FILE://LOCALHOST/x", "file:///x"},
      {"file://localhost", "file:///"},
      {"file:/x", "file:///x"},
      {"file:x/y", "file:///x/y"},
      {"file:", "file:///"},
      {"file://Server/share/a.md", "file://server/share/a.md"},
      {"file:///C|/x", "file:///C:/x"},
      {"file://C:/x", "file:///C:/x"},
      {"file:///C:/../x", "file:///C:/x"},
      {"file:///a/../../b", "file:///b"},
      {"file:///a b#c d", "file:///a%20b#c%20d"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(Url, RefusesWhatBrowsersRefuse) {
  const std::string_view invalid[] = {
      "",
      "example.com",
      "1http://a/",
      "http",
      "http://",
      "http:///",
      "http://user@/x",
      "http://:80/",
      "http://exa mple.com/",
      "http://a<b/",
      "http://a%20b/",
      "http://%zz/",
      "http://%00/",
      "http://a^b/",
      "http://example.com:65536/",
      "http://example.com:8a/",
      "http://example.com:99999999999999999999/",
      "http://192.168.0.257/",
      "http://1.2.3.4.5/",
      "http://4294967296/",
      "http://0x100000000/",
      "http://example.1/",
      "http://1..2/",
      "http://[::1/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[1:2:3:4:5:6:7]/",
      "http://[::1::2]/",
      "http://[g::]/",
      "http://[::1.2.3]/",
      "http://[::1.2.3.04]/",
      "http://[1:2:3:4:5:6:7:1.2.3.4]/",
      "http://[:1]/",
      "http://\xE2\x98\x83.net/",  // a snowman, which IDNA2008 does not allow
      "http://\xFF.com/",
      "file://exa mple/x",
      "file://[::1/x",
  };
  for (std::string_view input : invalid) {
    auto url = parse_url(input);
    EXPECT_FALSE(url) << input << " gave " << (url ? url->href() : "");
    if (!url) {
      EXPECT_EQ(url.error(), UrlError::invalid) << input;
    }
  }
  for (std::string_view input : {"mailto:a@b", "ftp://example.com/", "javascript:alert(1)", "ws://a/"}) {
    auto url = parse_url(input);
    ASSERT_FALSE(url) << input;
    EXPECT_EQ(url.error(), UrlError::unsupported_scheme) << input;
  }
}

TEST(Url, PartsOfAParsedUrl) {
  auto url = parse_url("https://u:p@[::1]:8443/a/b%20c?q=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "[::1]");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, (std::vector<std::string>{"a", "b%20c"}));
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");
}

TEST(Url, PercentDecodingKeepsStrayPercentSigns) {
  EXPECT_EQ(percent_decode("a%20b%2fc%2F"), "a b/c/");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%4g%41"), "%zz%4gA");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
  EXPECT_EQ(percent_decode("%C3%BC%ff"), "\xC3\xBC\xFF");
}

TEST(Url, FileUrlPaths) {
  const struct {
    std::string_view input;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/u/My%20Notes/a.md", "/home/u/My Notes/a.md"},
      {"file://localhost/x/%C3%BC.md", "/x/\xC3\xBC.md"},
      {"file:///x/%FF.md", "/x/\xEF\xBF\xBD.md"},
      {"file:///", "/"},
      {"file:///dir/", "/dir/"},
      {"file:///a%2Fb", "/a/b"},
      {"file:///a.md?query", "/a.md"},
      {"file:///home/u/.ssh/id_rsa%00.md", std::string("/home/u/.ssh/id_rsa\0.md", 23)},
      {"file://server/share/a.md", std::nullopt},
      {"file://127.0.0.1/a.md", std::nullopt},
      {"https://example.com/a.md", std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(file_url_path(*url), c.path) << c.input;
  }
}

}  // namespace
}  // namespace tv
