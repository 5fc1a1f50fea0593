/*
 * Pins down how JSON texts from the page become typed messages and how host messages are checked
 * against their table. Page texts go through `Json::parse` and `read_page_message`, whose result
 * is an alternative of a variant or nothing. One test feeds it odd and missing fields, another
 * keeps the type table and the variant in the same order. The last two look at the host message
 * table: its lookup, its flags and the field order it asks for.
 */
#include "app/editor/page_messages.h"

#include <set>

#include <gtest/gtest.h>

namespace tv::app {
namespace {

// An empty `read` means the message is refused; otherwise alternative and fields both have to
// match, so `ZoomMessage{0}` differs from a refused zoom.
struct ReadCase {
  std::string_view name;
  std::string_view message;  // JSON text
  std::optional<PageMessage> read;
};

Json chrome() {
  return Json{{"surface", "#ffffff"},   {"strip", "#eeeeee"},  {"stripHover", "#dddddd"}, {"text", "#111111"},
              {"textMuted", "#777777"}, {"border", "#cccccc"}, {"accent", "#00aa00"}};
}

// Its `colors` list is empty and the palette still has to be read, while the case below with empty
// `colors` and no `themes` gives a `PaletteMessage` without a palette.
std::string palette_text() {
  const Json message{
      {"type", "palette"},
      {"themes", Json::array({Json{{"name", "blatt"}, {"label", "Blatt"}, {"light", chrome()}, {"dark", chrome()}}})},
      {"colors", Json::array()}};
  return message.dump();
}

// A missing or mistyped field has one of three results. Some fall back, as the zoom step "1"
// becomes 0; some refuse the message, as a numeric `docId` in `changed`; some are copied as
// whatever JSON they are, as the `reqId` ["s1"]. The rule belongs to the type, not the field name:
// a numeric `docId` is merely left out of `openLink`.
TEST(ReadPageMessage, AppliesTheHostsCheckOfEachType) {
  const std::string palette = palette_text();
  const ReadCase cases[] = {
      {"ready has no fields", R"({"type":"ready","extra":1})", ReadyMessage{}},
      {"a bad palette still reaches its handler, which warns", R"({"type":"palette","colors":[]})",
       PaletteMessage{std::nullopt}},
      {"shortcut without a key is the empty chord", R"({"type":"shortcut"})", ShortcutMessage{""}},
      {"shortcut with a numeric key is the empty chord", R"({"type":"shortcut","key":5})", ShortcutMessage{""}},
      {"shortcut", R"({"type":"shortcut","key":"ctrl+s"})", ShortcutMessage{"ctrl+s"}},
      {"zoom keeps a fraction", R"({"type":"zoom","step":0.5})", ZoomMessage{0.5}},
      {"zoom with a text step resets", R"({"type":"zoom","step":"1"})", ZoomMessage{0}},
      {"zoom without a step resets", R"({"type":"zoom"})", ZoomMessage{0}},
      {"response without reqId is ignored", R"({"type":"response","result":1})", std::nullopt},
      {"response with a numeric reqId is looked up as its text", R"({"type":"response","reqId":1,"result":"x"})",
       ResponseMessage{"1", Json("x")}},
      {"response with error null and no result succeeds with null", R"({"type":"response","reqId":"r1","error":null})",
       ResponseMessage{"r1", Json(nullptr)}},
      {"response error as a text", R"({"type":"response","reqId":"r1","error":"no such tab"})",
       ResponseMessage{"r1", std::unexpected("no such tab")}},
      {"response error with a message", R"({"type":"response","reqId":"r1","error":{"message":"bad"}})",
       ResponseMessage{"r1", std::unexpected("bad")}},
      {"response error without a text message is its JSON text",
       R"({"type":"response","reqId":"r1","error":{"code":3}})",
       ResponseMessage{"r1", std::unexpected(R"({"code":3})")}},
      {"changed with seq -1 has no seq", R"({"type":"changed","docId":"t1","text":"a","seq":-1,"version":2})",
       ChangedMessage{"t1", "a", std::nullopt, 2}},
      {"changed with seq 2.5 has no seq", R"({"type":"changed","docId":"t1","text":"a","seq":2.5})",
       ChangedMessage{"t1", "a", std::nullopt, std::nullopt}},
      {"changed with seq 3.0 is seq 3", R"({"type":"changed","docId":"t1","text":"a","seq":3.0,"version":"4"})",
       ChangedMessage{"t1", "a", 3, std::nullopt}},
      {"changed without a text is the empty text", R"({"type":"changed","docId":"t1","seq":18446744073709551615})",
       ChangedMessage{"t1", "", 18446744073709551615u, std::nullopt}},
      {"changed needs a docId", R"({"type":"changed","docId":1,"text":"a"})", std::nullopt},
      {"dirty \"true\" as a text clears the flag", R"({"type":"dirty","docId":"t1","dirty":"true"})",
       DirtyMessage{"t1", false}},
      {"dirty true", R"({"type":"dirty","docId":"t1","dirty":true})", DirtyMessage{"t1", true}},
      {"dirty needs a docId", R"({"type":"dirty","dirty":true})", std::nullopt},
      {"openLink with a target of spaces does nothing",
       R"({"type":"openLink","docId":"t1","kind":"url","target":"  \t "})", std::nullopt},
      {"openLink trims its target; docId and kind are optional",
       R"({"type":"openLink","docId":7,"target":"\u00a0 notes.md\n"})", OpenLinkMessage{std::nullopt, "", "notes.md"}},
      {"openLink", R"({"type":"openLink","docId":"t2","kind":"wiki","target":"Notes"})",
       OpenLinkMessage{"t2", "wiki", "Notes"}},
      {"viewState needs an object state", R"({"type":"viewState","docId":"t1","state":[1]})", std::nullopt},
      {"viewState", R"({"type":"viewState","docId":"t1","state":{"anchor":3}})",
       ViewStateMessage{"t1", Json{{"anchor", 3}}}},
      {"spell needs an array of chunks", R"({"type":"spell","reqId":"r1","chunks":{}})", std::nullopt},
      {"spell skips chunks that are not objects and copies ids as they are",
       R"({"type":"spell","chunks":[1,{"id":"c1","text":"teh"},{"id":2,"text":5},{}]})",
       SpellMessage{Json(nullptr), {{Json("c1"), "teh"}, {Json(2), ""}, {Json(nullptr), ""}}}},
      {"spellSuggest needs a word", R"({"type":"spellSuggest","reqId":"s1"})", std::nullopt},
      {"spellSuggest copies its reqId", R"({"type":"spellSuggest","reqId":["s1"],"word":"teh"})",
       SpellSuggestMessage{Json::array({"s1"}), "teh"}},
      {"spellAdd trims its word", R"({"type":"spellAdd","word":"  Tessaravine "})", SpellAddMessage{"Tessaravine"}},
      {"spellAdd of spaces does nothing", R"({"type":"spellAdd","word":"   "})", std::nullopt},
      {"spellIgnore keeps its word as sent", R"({"type":"spellIgnore","word":" teh "})", SpellIgnoreMessage{" teh "}},
      {"spellIgnore needs a word", R"({"type":"spellIgnore","word":null})", std::nullopt},
      {"captionRect without a rectangle", R"({"type":"captionRect","button":"maximize","rect":null})",
       CaptionRectMessage{}},
      {"captionRect", R"({"type":"captionRect","button":"maximize","rect":{"x":1,"y":2,"width":3.5,"height":4}})",
       CaptionRectMessage{CaptionRect{1, 2, 3.5, 4}}},
      {"captionRect of another button", R"({"type":"captionRect","button":"close","rect":null})", std::nullopt},
      {"captionRect without a width", R"({"type":"captionRect","button":"maximize","rect":{"x":1,"y":2,"height":4}})",
       std::nullopt},
      {"contentWidth null is full width", R"({"type":"contentWidth","width":null})", ContentWidthMessage{}},
      {"contentWidth as a text is full width", R"({"type":"contentWidth","width":"800"})", ContentWidthMessage{}},
      {"contentWidth", R"({"type":"contentWidth","width":800})", ContentWidthMessage{800.0}},
      {"dialogResult with a numeric dialogId is dropped", R"({"type":"dialogResult","dialogId":1,"choice":"ok"})",
       std::nullopt},
      {"dialogResult needs a choice", R"({"type":"dialogResult","dialogId":"d1"})", std::nullopt},
      {"dialogResult", R"({"type":"dialogResult","dialogId":"d1","choice":"save"})", DialogResultMessage{"d1", "save"}},
      {"shellCall without params runs with {}", R"({"type":"shellCall","callId":4,"method":"newTab"})",
       ShellCallMessage{Json(4), "newTab", Json::object()}},
      {"shellCall with params as an array runs with {} and a null callId",
       R"({"type":"shellCall","method":"newTab","params":[1]})",
       ShellCallMessage{Json(nullptr), "newTab", Json::object()}},
      {"shellCall keeps object params", R"({"type":"shellCall","callId":"x","method":"focusTab","params":{"id":"t1"}})",
       ShellCallMessage{Json("x"), "focusTab", Json{{"id", "t1"}}}},
      {"shellCall needs a method", R"({"type":"shellCall","callId":1,"method":2})", std::nullopt},
      {"not an object", R"(["ready"])", std::nullopt},
      {"no type", R"({"docId":"t1"})", std::nullopt},
      {"a type that is not a text", R"({"type":1})", std::nullopt},
      {"an unknown type", R"({"type":"Ready"})", std::nullopt},
      {"a host message type", R"({"type":"show","docId":"t1"})", std::nullopt},
  };
  // `Json::parse` throws on malformed text, which would end the test at that case, so even the
  // refused messages have to be valid JSON.
  for (const ReadCase& c : cases) {
    EXPECT_EQ(read_page_message(Json::parse(c.message)), c.read) << c.name;
  }
  const auto good = read_page_message(Json::parse(palette));
  ASSERT_TRUE(good.has_value());
  const auto* read = std::get_if<PaletteMessage>(&*good);
  // `get_if` gives null for another alternative, which must stop the test before the pointer is
  // used.
  ASSERT_NE(read, nullptr);
  // A bad palette also arrives as a `PaletteMessage`, so only the filled inner optional shows that
  // this one was accepted.
  ASSERT_TRUE(read->palette.has_value());
  EXPECT_EQ(read->palette->themes.at(0).name, "blatt");
}

// Position `i` stands for the same type in the list below, in `page_message_types` and in the
// variant. Zoom, for example, is entry 3, so reading it has to give index 3, and that alternative
// the name at position 3.
TEST(ReadPageMessage, EveryTypeOfTheTableReadsIntoItsOwnAlternative) {
  // Messages that pass every check, one per type in table order.
  const std::string_view passing[] = {
      R"({"type":"ready"})",
      R"({"type":"palette"})",
      R"({"type":"shortcut"})",
      R"({"type":"zoom"})",
      R"({"type":"response","reqId":"r1"})",
      R"({"type":"changed","docId":"t1"})",
      R"({"type":"dirty","docId":"t1"})",
      R"({"type":"openLink","target":"x"})",
      R"({"type":"viewState","docId":"t1","state":{}})",
      R"({"type":"spell","chunks":[]})",
      R"({"type":"spellSuggest","word":"w"})",
      R"({"type":"spellAdd","word":"w"})",
      R"({"type":"spellIgnore","word":"w"})",
      R"({"type":"captionRect","button":"maximize"})",
      R"({"type":"contentWidth"})",
      R"({"type":"dialogResult","dialogId":"d1","choice":"ok"})",
      R"({"type":"shellCall","method":"m"})",
  };
  // A type added to the table without a message here stops the build, and equal sizes also keep
  // `passing[i]` inside the array.
  static_assert(std::size(passing) == page_message_type_count);
  for (std::size_t i = 0; i < page_message_type_count; ++i) {
    const Json message = Json::parse(passing[i]);
    ASSERT_EQ(message["type"], page_message_types[i]);
    const auto read = read_page_message(message);
    ASSERT_TRUE(read.has_value()) << passing[i];
    EXPECT_EQ(read->index(), i) << passing[i];
    // The way back: the name is derived from the alternative alone, without the JSON it came from.
    EXPECT_EQ(page_message_type(*read), page_message_types[i]);
  }
}

TEST(HostMessageTypes, AreTheTwentySevenThePageAcceptsOfWhichTheHostSendsTwentySix) {
  // A set drops duplicates, so two rows with one type would leave it smaller than the row count
  // checked below.
  std::set<std::string_view> types;
  std::size_t sent = 0;
  // By reference, because the lookup is compared by address: a copy of the row would not lie where
  // the table's row does.
  for (const HostMessageType& row : host_message_types) {
    types.insert(row.type);
    sent += row.sent_by_host ? 1 : 0;
    EXPECT_EQ(find_host_message_type(row.type), &row);
  }
  EXPECT_EQ(types.size(), host_message_type_count);
  EXPECT_EQ(sent, 26u);
  // The lookup is dereferenced unchecked, so `captionHover` has to stay in the table, with its
  // flag off.
  EXPECT_FALSE(find_host_message_type("captionHover")->sent_by_host);
  // The two directions share no type name; a page type looked up in the host table has to give
  // null.
  for (std::string_view page_type : page_message_types) {
    EXPECT_EQ(find_host_message_type(page_type), nullptr) << page_type << " is a page message";
  }
}

// Field order is part of the rule, so this relies on `Json` keeping fields as they were parsed:
// `written` passes with `docId` before `seq` and fails with the two swapped. An optional field may
// be absent, as `reason` in `external`, but an unlisted one such as `extra` in `show` fails. A
// page type, a numeric `type` and a value that is no object give false, not an exception.
TEST(FollowsHostMessageTable, ChecksTheTypeFirstAndTheFieldsInTheHostsOrder) {
  const struct {
    std::string_view message;
    bool follows;
  } cases[] = {
      {R"({"type":"written","docId":"t1","seq":3})", true},
      {R"({"type":"written","seq":3,"docId":"t1"})", false},
      {R"({"docId":"t1","type":"show"})", false},
      {R"({"type":"external","docId":"t1","text":"","version":1,"ackSeq":null})", true},  // reason is optional
      {R"({"type":"external","docId":"t1","text":"","version":1,"ackSeq":null,"reason":"close"})", true},
      {R"({"type":"show","docId":"t1","extra":true})", false},
      {R"({"type":"settingsChanged","theme":"dark","zoom":1})", true},
      {R"({"type":"dialog","dialogId":"d1","kind":"message","title":"T","buttons":[]})", true},
      {R"({"type":"dialog","kind":"message","dialogId":"d1"})", false},
      {R"({"type":"spellChanged"})", true},
      {R"({"type":"ready"})", false},
      {R"({"type":7})", false},
      {R"([])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(follows_host_message_table(Json::parse(c.message)), c.follows) << c.message;
}

}  // namespace
}  // namespace tv::app
