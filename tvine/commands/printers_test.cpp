/*
 * Compares the printers with exact text. The long listings are held against golden files from a
 * test data directory, the short forms against strings written next to the call. One constant
 * answer with three tabs feeds several tests, which copy it or pick tabs out of it and so can't
 * disturb each other. The two larger tests print all their cases into a table first and then
 * compare them with EXPECT, so one mismatch doesn't hide the next.
 */
#include "tvine/commands/printers.h"

#include <gtest/gtest.h>

#include "core/testing/files.h"

namespace tv::cli {
namespace {

std::string golden(const std::string& name) {
  // A file that can't be read is recorded as a failure with its name, and the test goes on with ""
  // so that the other cases still run.
  auto text = tv::testing::read_file(std::string(TESSARAVINE_TVINE_TESTDATA) + "/" + name);
  EXPECT_TRUE(text) << name;
  return text.value_or("");
}

std::string last_line(const std::string& text) {
  // The search starts at the second to last character, to step over the closing line feed. For
  // "a\nb\n" it starts at index 2, finds the line feed at 1 and returns "b\n". In a text of one
  // line rfind gives npos, and npos + 1 wraps to 0, which returns the whole text. The text needs
  // at least two characters, or the subtraction wraps.
  return text.substr(text.rfind('\n', text.size() - 2) + 1);
}

// t1 has no marks, t2 has all three at once, and t3 has neither path nor mode and lacks some
// flags, which must read as false.
const Json tabs_answer = Json::parse(R"({"activeTabId": "t2", "tabs": [
  {"tabId": "t1", "path": "/w/a.md", "title": "a.md", "dirty": false, "active": false, "deletedOnDisk": false,
   "mode": "markdown", "tooLarge": false},
  {"tabId": "t2", "path": "/w/big.csv", "title": "big.csv", "dirty": true, "active": true, "deletedOnDisk": true,
   "mode": "plain", "tooLarge": true},
  {"tabId": "t3", "path": null, "title": "Untitled", "dirty": true, "mode": null}]})");

TEST(Printers, ListingsMatchTheirGoldenFiles) {
  // "t9" names no tab and must leave no row. The right pane shows t3 while t2 is the active tab,
  // so the star and "(showing)" come apart there.
  Json panes = tabs_answer;
  panes["panes"] = Json::parse(R"([
    {"position": "left", "active": true, "tabIds": ["t1", "t2", "t9"], "showingTabId": "t2"},
    {"position": "right", "active": false, "tabIds": ["t3"], "showingTabId": "t3"}])");
  panes["collapsed"] = true;

  // `showLogo` is absent, to get its default of on, and `flashSeconds` is 0, to print as off. The
  // null color and the null key take the branches with a word of their own.
  const Json full_settings = Json::parse(R"({"mode": "dark", "name": "moos", "zoom": 1.25,
    "spellcheck": {"enabled": true, "languages": ["en-US", "de-DE"], "words": ["Tessaravine", "tvine"]},
    "lineNumbers": false, "wordCount": true, "renderHtml": true, "contentWidth": 720, "flashSeconds": 0,
    "colors": {"links": "#3366ff", "headings": null},
    "newSheet": {"location": "folder", "folder": "/w/sheets"},
    "keymap": {"closeTab": "ctrl+alt+w", "toggleSpellcheckNow": null},
    "agentPermissions": {"tabs": true, "keymap": false, "read": true, "setText": false}})");
  // A last line whose value is empty leaves no padding behind.
  const Json bare_settings = Json::parse(R"({"zoom": "big", "flashSeconds": 1.5, "spellcheck": {"languages": []},
    "contentWidth": null, "keymap": {"save": ""}})");

  struct Case {
    std::string golden;
    std::string printed;
  };
  // The four headings cover the choice of marks: level 2 gives two, 1 gives one, 0 gives none, and
  // 1.5 falls back to one. In the bare settings the zoom is a string, so it prints as 100.
  const Case cases[] = {
      {"tabs.txt", tabs_text(tabs_answer)},
      {"panes.txt", panes_text(panes)},
      {"settings_full.txt", settings_text(full_settings)},
      {"settings_bare.txt", settings_text(bare_settings)},
      {"outline.txt", outline_text(Json::parse(R"({"headings": [{"line": 12, "level": 2, "text": "Setup"},
        {"line": 1, "level": 1, "text": "Title"}, {"line": 123456, "level": 0, "text": "flat"},
        {"line": 3, "level": 1.5, "text": "odd"}]})"))},
  };
  for (const auto& c : cases) EXPECT_EQ(c.printed, golden(c.golden)) << c.golden;
}

TEST(Printers, TheShortForms) {
  const Json tab = tabs_answer["tabs"][1];
  struct Case {
    std::string printed;
    std::string expected;
  };
  // The character counts are UTF-16 units: the four-byte character and "a" make 3, and the
  // two-byte letter with its line feed makes 2. The literal is split before "a" because a hex
  // escape takes in every hex digit that follows, and "a" is one. 0.005 is half a percent, which
  // rounds up to 1.
  const Case cases[] = {
      {opened_text(Json{{"tabs", Json::array({tabs_answer["tabs"][0], tabs_answer["tabs"][2]})}}),
       "opened t1  a.md  [markdown]  /w/a.md\nopened t3  Untitled (unsaved)\n"},
      {opened_text(Json{{"tabs", Json::array()}}), "\n"},
      {tabs_text(Json{{"tabs", Json::array()}}), "\n"},
      {tab_answer_text("new", Json{{"tab", tabs_answer["tabs"][0]}}), "new t1  a.md  [markdown]  /w/a.md\n"},
      {mode_text(Json{{"tab", tab}}),
       "mode t2  big.csv  [plain] (too large for table) (unsaved) (deleted on disk)  /w/big.csv\n"
       "The file is too large for the table view. It shows as plain text.\n"},
      {read_text(Json{{"text", "no line feed"}}), "no line feed"},
      {read_text(Json{{"ok", true}}), ""},
      {outline_text(Json{{"headings", Json::array()}}), "(no headings)\n"},
      {selection_text(Json::parse(R"({"anchor": {"line": 3, "column": 1}, "head": {"line": 5, "column": 2}, "text": "ab\ncd"})")),
       "anchor 3:1  head 5:2\nab\ncd\n"},
      {selection_text(Json::parse(R"({"anchor": {"line": 3, "column": 4}, "head": {"line": 3, "column": 4}, "text": ""})")),
       "anchor 3:4  head 3:4\n"},
      {selected_text(std::vector<std::string>{"3", "5:2"}), "selected 3 to 5:2\n"},
      {scrolled_text(Json{{"line", 40}}), "scrolled to line 40\n"},
      {replaced_text(Json{{"replacements", 2}}), "replaced 2\n"},
      {inserted_text("\xF0\x9F\x98\x80" "a"), "inserted 3 characters\n"},
      {set_text_text("", "\xC3\xA4\n"), "set the text of  (2 characters)\n"},
      {zoom_text(Json{{"zoom", 1.25}}), "zoom 125 %\n"},
      {zoom_text(Json{{"zoom", 0.005}}), "zoom 1 %\n"},
      {theme_text(Json{{"mode", "dark"}, {"name", "moos"}}), "theme dark moos\n"},
      {width_text(Json{{"width", nullptr}}), "width full\n"},
      {width_text(Json{{"width", 720.0}}), "width 720\n"},
      {last_line(settings_text(Json{{"agentPermissions", Json{{"tabs", true}, {"keymap", true}}}})),
       "agents off    (none)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.printed, c.expected);
}

TEST(Printers, JsonPutsTheFocusedTabLast) {
  // The old `focusedTab` stands first, so it has to be moved as well as replaced.
  const Json answer = Json::parse(R"({"focusedTab": "stale", "text": "x", "ok": true})");
  const Json focused = Json::parse(R"({"tabId": "t5", "path": "/w/a.md", "title": "a.md"})");
  EXPECT_EQ(json_output(answer, focused), golden("read_focused.json"));
  EXPECT_EQ(json_output(Json::parse(R"({"text": "x"})"), std::nullopt), "{\"text\":\"x\"}\n");
  // An array can't take a member, so the focused tab is left out and the answer printed as it is.
  EXPECT_EQ(json_output(Json::array({1}), focused), "[1]\n");
}

}  // namespace
}  // namespace tv::cli
