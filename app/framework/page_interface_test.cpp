/*
 * Pins, with literal texts, how the host reads a page's call, a channel id and a request's origin,
 * how it writes a delivery batch, and which commands a window label may call. Each test calls free
 * functions directly and shares no state with the others, so none needs a window or an event loop.
 */
#include "app/framework/page_interface.h"

#include <gtest/gtest.h>

#include "app/framework/app.h"

namespace tvfw {
namespace {

TEST(PageInterface, ReadsThePagesCalls) {
  const auto call = parse_page_call(R"({"command":"editor_message","args":{"message":{"type":"ready"}}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "editor_message");
  EXPECT_EQ(call->args, Json::parse(R"({"message":{"type":"ready"}})"));
  // A call without `args` reads as an empty object, not as null or an error.
  EXPECT_EQ(parse_page_call(R"({"command":"x"})")->args, Json::object());

  // Each refusal says what is wrong: the bytes, the JSON text, or what the JSON holds.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"", "The page message is not valid JSON: parse error at line 1, column 1: "},
      {R"({"command":"x","args":)", "The page message is not valid JSON: parse error at line 1, column 23: "},
      {R"({"command":"x","args":"\ud83d"})", "The page message is not valid JSON: parse error at line 1, column 30: "},
      {"{\"command\":\"x\xff\"}", "The page message is not valid UTF-8 text."},
      {"[1]", "The page message is not a JSON object."},
      {R"({"command":1})", "The page message has no command."},
      {R"({"args":{}})", "The page message has no command."},
  };
  // Only the start of each error is pinned, so the JSON library's own detail after the column may
  // change. Column 23 is one past the 22 characters of the cut-off text; column 30 is the closing
  // quote, met where the lone high surrogate still needs its low half.
  for (const auto& [text, message] : bad) {
    const auto refused = parse_page_call(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_TRUE(refused.error().starts_with(message)) << refused.error();
  }
}

// An id must be a non-negative integer and the object's only member, so ordinary data that happens
// to carry a `__channel` key beside others stays data. The first id does not fit in 32 bits and
// would change if it were narrowed on the way.
TEST(PageInterface, RecognisesChannelArguments) {
  EXPECT_EQ(channel_id_of(Json::parse(R"({"__channel":4503599627370497})")), 4503599627370497U);
  EXPECT_EQ(channel_id_of(Json::parse(R"({"__channel":7})")), 7U);
  for (const char* text : {R"({"__channel":-1})", R"({"__channel":1.5})", R"({"__channel":"1"})",
                           R"({"__channel":1,"x":2})", R"(1)", R"({})"}) {
    EXPECT_FALSE(channel_id_of(Json::parse(text))) << text;
  }
}

TEST(PageInterface, BatchesKeepMessagesAsData) {
  EXPECT_EQ(delivery_batch({}), "[]");
  // The message texts are spliced in unquoted: `null` arrives as a JSON null, not as a string.
  EXPECT_EQ(delivery_batch({{1, R"({"a":"</script>"})"}, {2, "null"}}), R"([[1,{"a":"</script>"}],[2,null]])");
  // A string with invalid UTF-8 still gives valid JSON text.
  EXPECT_EQ(json_text(Json(std::string("a\xff"))), "\"a\xef\xbf\xbd\"");
  // U+2028 stays a raw character, which JSON allows inside strings.
  EXPECT_EQ(json_text(Json("\u2028")), "\"\u2028\"");
}

TEST(PageInterface, KnowsTheAssetOrigin) {
  const std::pair<std::string_view, bool> cases[] = {
      {"tessaravine://localhost/index.html", true},
      {"tessaravine://localhost", true},
      {"TESSARAVINE://LocalHost/x?y#z", true},
      {"tessaravine://localhost:80/", false},
      {"tessaravine://user@localhost/", false},
      {"tessaravine://localhost.evil/", false},
      {"tessaravine://other/index.html", false},
      {"http://localhost/index.html", false},
      {"http://localhost:1/", false},
      {"tessaravine:localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  // The whole host must match, so `localhost.evil` fails although it begins with the right name. A
  // missing path is accepted, a missing `//` is not.
  for (const auto& [uri, expected] : cases) EXPECT_EQ(uri_on_origin(uri, "tessaravine", "localhost"), expected) << uri;
}

TEST(Grants, AdmitOnlyGrantedCommandsInMatchingWindows) {
  const std::vector<Grant> grants = {{"plugin:window|start_dragging", "main", true},
                                     {"plugin:window|internal_toggle_maximize", "ma?n*", true}};
  EXPECT_EQ(refuse_command(grants, "plugin:window|start_dragging", "main"), std::nullopt);
  // `ma?n*` covers `main-2`: `?` takes the `i` and `*` takes `-2`.
  EXPECT_EQ(refuse_command(grants, "plugin:window|internal_toggle_maximize", "main-2"), std::nullopt);
  EXPECT_EQ(refuse_command(grants, "plugin:window|start_dragging", "other"),
            "Command plugin:window|start_dragging not allowed by ACL");
  // A command without a grant gets the same wording as a granted one called from the wrong window.
  EXPECT_EQ(refuse_command(grants, "plugin:clipboard|read_text", "main"),
            "Command plugin:clipboard|read_text not allowed by ACL");
}

TEST(Grants, MatchWindowLabelPatterns) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"main", "main", true},     {"main", "mainx", false}, {"*", "", true},        {"*", "anything", true},
      {"m*n", "mn", true},        {"m*n", "mxyzn", true},   {"m*n", "mxyz", false}, {"?", "", false},
      {"a*b*c", "aXbYbZc", true}, {"", "", true},           {"", "x", false},
  };
  // The pattern must cover the whole label; `*` may take nothing, `?` takes exactly one character.
  // In `a*b*c` against `aXbYbZc` a star has to run past one `b` to reach the final `c`.
  for (const auto& [pattern, label, expected] : cases) {
    EXPECT_EQ(label_matches(pattern, label), expected) << pattern << " / " << label;
  }
}

}  // namespace
}  // namespace tvfw
