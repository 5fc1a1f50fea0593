/*
 * Checks the menu bar in stages, from the text of a single chord to the bar that an app shows.
 * Whole bars are built from default or changed keymaps, flattened by the helpers into maps or
 * lists of ids, and compared with tables. The rebuild test takes its build numbers by hand and
 * runs the builds in the wrong order on one thread, so it needs no timing. The interface language
 * and the build numbers are shared by the whole process: label checks set the language in a scope,
 * and numbers are drawn anew, never written out.
 */
#include "app/window/menu_bar.h"

#include <gtest/gtest.h>

#include <map>

#include "app/framework/testing.h"
#include "core/i18n/translations.h"

namespace tv::app {
namespace {

// Sets the interface language for one test and puts it back afterwards.
class LanguageScope {
 public:
  // The old language is read in the initializer, before the body changes it; the other way round
  // the destructor would put back the new one.
  explicit LanguageScope(bool german) : previous_(ui_language_german()) { set_ui_language_german(german); }
  ~LanguageScope() { set_ui_language_german(previous_); }
  // A copy would restore the language a second time, at the end of its own life.
  LanguageScope(const LanguageScope&) = delete;
  LanguageScope& operator=(const LanguageScope&) = delete;

 private:
  bool previous_;
};

// Builds a bar and reports a failed build as a test failure. It returns a value, so ASSERT_TRUE,
// which needs a void function, cannot be used; after a failure the caller goes on with an empty
// bar.
tvfw::MenuBar built(const Keymap& keymap, std::vector<std::string>* warnings = nullptr) {
  std::vector<std::string> collected;
  auto bar = build_menu_bar(keymap, collected);
  // The streamed error() is evaluated only when the check fails, which is the only time the result
  // holds an error.
  EXPECT_TRUE(bar) << bar.error();
  if (warnings) *warnings = collected;
  return bar ? *bar : tvfw::MenuBar{};
}

// Every item that runs an action, by its id.
std::map<std::string, tvfw::MenuItem> action_items(const tvfw::MenuBar& bar) {
  std::map<std::string, tvfw::MenuItem> items;
  for (const auto& menu : bar.menus) {
    for (const auto& item : menu.items) {
      // The quit item is of this kind too, so it is in the map under "quit". A second item with
      // the same id would be dropped by emplace.
      if (item.kind == tvfw::MenuItem::Kind::Action) items.emplace(item.id, item);
    }
  }
  return items;
}

// Gives one entry for each item, in order, so an index into the result is also an index into
// menu.items; the label test relies on that. Actions give their id, separators "-", and the others
// their predefined name in brackets.
std::vector<std::string> item_ids(const tvfw::Submenu& menu) {
  std::vector<std::string> ids;
  for (const auto& item : menu.items) {
    if (item.kind == tvfw::MenuItem::Kind::Action) {
      ids.push_back(item.id);
    } else if (item.predefined == tvfw::Predefined::Separator) {
      ids.emplace_back("-");
    } else {
      // This name does not follow the interface language, unlike the item's label: the German
      // labels below are looked up under "(Undo)" too.
      ids.push_back("(" + std::string(tvfw::predefined_label(item.predefined)) + ")");
    }
  }
  return ids;
}

TEST(ChordAccelerator, TurnsChordsIntoAcceleratorTexts) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"cmd+shift+s", "Cmd+Shift+S"},
      {"cmd+alt+arrowleft", "Cmd+Alt+ArrowLeft"},
      {"cmd+plus", "Cmd+Equal"},
      {"ctrl+tab", "Ctrl+Tab"},
      {"ctrl+shift+tab", "Ctrl+Shift+Tab"},
      {"ctrl+shift+period", "Ctrl+Shift+Period"},
      {"ctrl+.", "Ctrl+Period"},
      {"ctrl+/", "Ctrl+Slash"},
      {"ctrl+[", "Ctrl+BracketLeft"},
      {"alt+`", "Alt+Backquote"},
      {"ctrl+0", "Ctrl+0"},
      {"f5", "F5"},
      {"ctrl+f12", "Ctrl+F12"},
      {"shift+pagedown", "Shift+PageDown"},
      {"ctrl+end", "Ctrl+End"},
      {"ctrl+space", "Ctrl+Space"},
      // A modifier this program does not know counts as Shift.
      {"hyper+k", "Shift+K"},
      // Keys with no accelerator name give none at all.
      {"ctrl+insert", std::nullopt},
      {"ctrl+f13", std::nullopt},
      {"ctrl+numpad1", std::nullopt},
      {"ctrl+", std::nullopt},
  };
  for (const auto& [chord, expected] : cases) {
    const auto text = chord_accelerator(chord);
    if (expected) {
      // Must end the test on failure, because the next line reads the value.
      ASSERT_TRUE(text) << chord;
      EXPECT_EQ(*text, *expected) << chord;
    } else {
      // *text is read only when the check fails, which is just when there is a value to read.
      EXPECT_FALSE(text) << chord << " gave " << *text;
    }
  }
}

TEST(MenuBar, EveryKeymapChordParsesToAKey) {
  // Both platforms are tried, because their default chords differ: saving is on Ctrl in one and on
  // Cmd in the other.
  for (const auto platform : {ChordPlatform::other, ChordPlatform::mac_os}) {
    const Keymap keymap = keymap_from_settings(std::nullopt, platform);
    for (const auto& entry : keymap.entries) {
      if (!entry.chord) continue;
      const auto text = chord_accelerator(*entry.chord);
      ASSERT_TRUE(text) << entry.id << ": " << *entry.chord;
      const auto parsed = tvfw::parse_accelerator(*text);
      ASSERT_TRUE(parsed) << entry.id << ": " << parsed.error();
      // A separate check, so that a text which parses but leaves keyval at 0 is noticed as well.
      EXPECT_NE(parsed->keyval, 0U) << entry.id;
    }
  }
}

TEST(MenuBar, ShowsTheKeymapsChordsAsAccelerators) {
  struct Case {
    std::string_view id;
    std::optional<std::string_view> linux_text;
    std::optional<std::string_view> mac_text;
  };
  // A text of none means that the item must be there but without an accelerator; a missing item
  // fails earlier, at the lookup.
  const Case cases[] = {
      {"action:newTab", "Ctrl+N", "Cmd+N"},
      {"action:openFiles", "Ctrl+O", "Cmd+O"},
      {"action:save", "Ctrl+S", "Cmd+S"},
      {"action:saveAs", "Ctrl+Shift+S", "Cmd+Shift+S"},
      {"action:reopenClosedTab", "Ctrl+Shift+T", "Cmd+Shift+T"},
      {"action:closeTab", "Ctrl+W", "Cmd+W"},
      {"action:settings", "Ctrl+Comma", "Cmd+Comma"},
      {"action:find", "Ctrl+F", "Cmd+F"},
      {"action:pastePlainText", "Ctrl+Shift+V", "Cmd+Shift+V"},
      {"action:findReplace", "Ctrl+H", "Cmd+Alt+F"},
      {"action:zoomIn", "Ctrl+Equal", "Cmd+Equal"},
      {"action:zoomOut", "Ctrl+Minus", "Cmd+Minus"},
      {"action:zoomReset", "Ctrl+0", "Cmd+0"},
      {"action:widthNarrower", "Ctrl+Alt+ArrowLeft", "Cmd+Alt+ArrowLeft"},
      {"action:widthWider", "Ctrl+Alt+ArrowRight", "Cmd+Alt+ArrowRight"},
      {"action:widthFull", "Ctrl+Alt+F", "Cmd+Alt+W"},
      {"action:nextTab", "Ctrl+Tab", "Ctrl+Tab"},
      {"action:previousTab", "Ctrl+Shift+Tab", "Ctrl+Shift+Tab"},
      {"action:bold", "Ctrl+B", "Cmd+B"},
      {"action:italic", "Ctrl+I", "Cmd+I"},
      {"action:strikethrough", "Ctrl+Shift+X", "Cmd+Shift+X"},
      {"action:highlight", "Ctrl+Shift+H", "Cmd+Shift+H"},
      {"action:inlineCode", "Ctrl+E", "Cmd+E"},
      {"action:link", "Ctrl+K", "Cmd+K"},
      {"action:heading1", "Ctrl+Shift+1", "Cmd+Alt+1"},
      {"action:heading6", "Ctrl+Shift+6", "Cmd+Alt+6"},
      {"action:normalText", "Ctrl+Shift+0", "Cmd+Alt+0"},
      {"action:bulletList", "Ctrl+Shift+8", "Cmd+Shift+8"},
      {"action:numberedList", "Ctrl+Shift+7", "Cmd+Shift+7"},
      {"action:taskList", "Ctrl+Shift+9", "Cmd+Shift+9"},
      {"action:quote", "Ctrl+Shift+Period", "Cmd+Shift+Period"},
      {"action:toggleLineNumbers", std::nullopt, std::nullopt},
      {"action:toggleWordCount", std::nullopt, std::nullopt},
      {"quit", "CmdOrCtrl+Q", "CmdOrCtrl+Q"},
  };
  // Each map also holds "quit". The two lists give 26 and 5 actions and the headings 6, which
  // makes 38 items with "quit", so the size check below holds for a keymap of 40 actions.
  const auto on_linux = action_items(built(keymap_from_settings(std::nullopt, ChordPlatform::other)));
  const auto on_mac = action_items(built(keymap_from_settings(std::nullopt, ChordPlatform::mac_os)));
  for (const Case& c : cases) {
    // Runs the same checks for both platforms; the pairs hold pointers, so the maps are not
    // copied.
    for (const auto& [items, text] : {std::pair{&on_linux, c.linux_text}, std::pair{&on_mac, c.mac_text}}) {
      const auto found = items->find(std::string(c.id));
      ASSERT_NE(found, items->end()) << c.id;
      // Stays empty for a text of none, so one comparison covers both cases. The accelerators are
      // compared in parsed form, not as text, and value() throws if a text in the table cannot be
      // parsed.
      std::optional<tvfw::Accelerator> expected;
      if (text) expected = tvfw::parse_accelerator(*text).value();
      EXPECT_EQ(found->second.accelerator, expected) << c.id << " " << text.value_or("none");
    }
  }
  // Three agent actions have no item; every other action has one.
  EXPECT_EQ(on_linux.size(), keymap_action_count - 3 + 1);
  for (const auto id : {"action:undoAgentChange", "action:redoAgentChange", "action:agentHistory"}) {
    EXPECT_FALSE(on_linux.contains(id)) << id;
  }
}

TEST(MenuBar, KeysWithoutAnAcceleratorNameGiveItemsWithoutAKey) {
  Keymap keymap = keymap_from_settings(std::nullopt, ChordPlatform::other);
  // Two ways to end without a key: "ctrl+insert" is a chord whose key has no accelerator name, and
  // null is expected to leave italic with no chord.
  const auto changed = apply_keymap_changes(keymap, Json{{"bold", "ctrl+insert"}, {"italic", nullptr}});
  ASSERT_TRUE(changed) << changed.error();
  std::vector<std::string> warnings;
  const auto items = action_items(built(keymap, &warnings));
  EXPECT_EQ(items.at("action:bold").accelerator, std::nullopt);
  EXPECT_EQ(items.at("action:italic").accelerator, std::nullopt);
  // Losing the key must not disable the item, which can still be chosen with the pointer.
  EXPECT_TRUE(items.at("action:bold").enabled);
  // Nothing was refused by the framework: no accelerator text was made for either item, so there
  // is nothing to warn about.
  EXPECT_TRUE(warnings.empty());
}

TEST(MenuBar, HoldsTheMenusAndItemsInOrder) {
  LanguageScope english(false);
  const auto bar = built(keymap_from_settings(std::nullopt, ChordPlatform::other));
  // The menus are read by index below, so a wrong number has to end the test here.
  ASSERT_EQ(bar.menus.size(), 6U);
  using Ids = std::vector<std::string>;
  // The brackets around Ids{...} keep the macro from splitting the list at its commas.
  EXPECT_EQ(item_ids(bar.menus[0]), (Ids{"(About)", "-", "action:settings", "-", "(Services)", "-", "(Hide)",
                                         "(Hide Others)", "(Show All)", "-", "quit"}));
  EXPECT_EQ(item_ids(bar.menus[1]), (Ids{"action:newTab", "action:openFiles", "-", "action:save", "action:saveAs", "-",
                                         "action:reopenClosedTab", "action:closeTab"}));
  EXPECT_EQ(item_ids(bar.menus[2]), (Ids{"(Undo)", "(Redo)", "-", "(Cut)", "(Copy)", "(Paste)", "action:pastePlainText",
                                         "(Select All)", "-", "action:find", "action:findReplace"}));
  EXPECT_EQ(item_ids(bar.menus[3]),
            (Ids{"action:bold", "action:italic", "action:strikethrough", "action:highlight", "action:inlineCode",
                 "action:link", "-", "action:heading1", "action:heading2", "action:heading3", "action:heading4",
                 "action:heading5", "action:heading6", "action:normalText", "-", "action:bulletList",
                 "action:numberedList", "action:taskList", "action:quote"}));
  // The last entry is the predefined name of the item; the label that the user sees is "Full
  // Screen", as the next test checks.
  EXPECT_EQ(item_ids(bar.menus[4]),
            (Ids{"action:zoomIn", "action:zoomOut", "action:zoomReset", "-", "action:widthNarrower",
                 "action:widthWider", "action:widthFull", "-", "action:toggleLineNumbers", "action:toggleWordCount",
                 "-", "(Toggle Full Screen)"}));
  EXPECT_EQ(item_ids(bar.menus[5]), (Ids{"(Minimize)", "(Zoom)", "-", "action:nextTab", "action:previousTab"}));
  // Only the last menu, at index 5, may be marked as the window menu.
  for (std::size_t i = 0; i < bar.menus.size(); ++i) EXPECT_EQ(bar.menus[i].window_menu, i == 5) << i;

  const auto& about = bar.menus[0].items[0];
  ASSERT_TRUE(about.about);
  EXPECT_EQ(about.about->name, "Tessaravine");
  // Has to change together with the text that app_version_text() returns.
  EXPECT_EQ(about.about->version, "1.0.1");
}

TEST(MenuBar, LabelsFollowTheInterfaceLanguage) {
  struct Case {
    bool german;
    std::vector<std::string> titles;
    std::map<std::string, std::string> labels;  // item id (or predefined label) to label
  };
  // A case lists just the labels it checks, so the two maps need not hold the same ids. "Format"
  // is the same word in both languages.
  const Case cases[] = {
      {false,
       {"Tessaravine", "File", "Edit", "Format", "View", "Window"},
       {{"(About)", "About Tessaravine"},
        {"action:settings", "Settings…"},
        {"quit", "Quit Tessaravine"},
        {"action:openFiles", "Open…"},
        {"(Undo)", "Undo"},
        {"action:pastePlainText", "Paste as plain text"},
        {"action:heading3", "Heading 3"},
        {"action:toggleLineNumbers", "Show or hide line numbers"},
        {"action:toggleWordCount", "Show or hide the word count"},
        {"(Toggle Full Screen)", "Full Screen"},
        {"(Zoom)", "Zoom"},
        {"action:previousTab", "Previous Tab"}}},
      {true,
       {"Tessaravine", "Datei", "Bearbeiten", "Format", "Ansicht", "Fenster"},
       {{"(About)", "Über Tessaravine"},
        {"action:settings", "Einstellungen …"},
        {"quit", "Tessaravine beenden"},
        {"action:openFiles", "Öffnen …"},
        {"(Undo)", "Rückgängig"},
        {"action:pastePlainText", "Als reinen Text einfügen"},
        {"action:heading3", "Überschrift 3"},
        {"action:toggleLineNumbers", "Zeilennummern ein- oder ausblenden"},
        {"(Toggle Full Screen)", "Vollbild"},
        {"(Zoom)", "Zoomen"},
        {"(Minimize)", "Minimieren"},
        {"action:previousTab", "Vorheriger Tab"}}},
  };
  for (const Case& c : cases) {
    // Set before the build, because the labels are translated while the items are made; it ends
    // with each round, so the next case starts from the language in force before.
    LanguageScope language(c.german);
    const auto bar = built(keymap_from_settings(std::nullopt, ChordPlatform::other));
    std::vector<std::string> titles;
    std::map<std::string, std::string> labels;
    for (const auto& menu : bar.menus) {
      titles.push_back(menu.title);
      const auto ids = item_ids(menu);
      // All separators share the id "-" and overwrite each other here, which does no harm as no
      // case asks for them.
      for (std::size_t i = 0; i < ids.size(); ++i) labels[ids[i]] = menu.items[i].label;
    }
    EXPECT_EQ(titles, c.titles) << c.german;
    // labels[id] makes an empty label for an id that is not in the bar, so a missing item shows up
    // as a difference.
    for (const auto& [id, label] : c.labels) EXPECT_EQ(labels[id], label) << id;
  }
}

TEST(RebuildMenuBar, AnOlderBuildThatFinishesLastLeavesTheNewerBar) {
  const auto app = tvfw::testing::detached_app();
  Keymap first = keymap_from_settings(std::nullopt, ChordPlatform::other);
  Keymap second = first;
  ASSERT_TRUE(apply_keymap_changes(second, Json{{"bold", "ctrl+shift+b"}}));
  // Reads the key from the bar that the app holds, not from a bar just built, so it tells which
  // rebuild won.
  const auto bold_key = [&app] {
    const auto bar = tvfw::testing::menu_bar_of(app);
    EXPECT_TRUE(bar);
    return bar ? action_items(*bar).at("action:bold").accelerator : std::nullopt;
  };
  const auto ctrl_b = tvfw::parse_accelerator("Ctrl+B").value();
  const auto ctrl_shift_b = tvfw::parse_accelerator("Ctrl+Shift+B").value();

  // Two rebuilds asked for one after the other; the second finishes first.
  auto& generations = menu_bar_generations();
  // Other tests in the process may have drawn numbers already, so only their order is known: newer
  // is above older. Fixed numbers could be below the one shown and be refused.
  const auto older = generations.next();
  const auto newer = generations.next();
  rebuild_menu_bar(app, second, newer);
  EXPECT_EQ(bold_key(), ctrl_shift_b);
  // This build succeeds, but its number is below the one shown, so the bar made from the second
  // keymap has to stay.
  rebuild_menu_bar(app, first, older);
  EXPECT_EQ(bold_key(), ctrl_shift_b);

  // A rebuild asked for after both replaces the bar.
  rebuild_menu_bar(app, first, generations.next());
  // The first keymap is back under a new number: the number alone decides, not the keymap that the
  // bar was built from.
  EXPECT_EQ(bold_key(), ctrl_b);
}

TEST(AppMenuAction, OffersNoEntryOnThisPlatform) {
  const auto status = app_menu_action("status");
  ASSERT_TRUE(status);
  // Compared as text, so the order of the fields counts too: it is the order in which
  // app_menu_action sets them.
  EXPECT_EQ(status->dump(), R"({"available":false,"added":false,"path":null})");

  for (const auto action : {"add", "remove"}) {
    const auto refused = app_menu_action(action);
    ASSERT_FALSE(refused) << action;
    EXPECT_EQ(refused.error().message, "The applications menu entry is for the Linux AppImage.");
    EXPECT_EQ(refused.error().translation_key, "native.app_menu.the_applications_menu_entry_is");
    EXPECT_EQ(refused.error().code, ErrorCode::None);
  }

  // An unknown name is an error of its own: its text quotes the name and it has no translation
  // key, though the code is None here as well.
  const auto unknown = app_menu_action("install");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "Unknown appMenu action \"install\".");
  EXPECT_EQ(unknown.error().translation_key, std::nullopt);
  EXPECT_EQ(unknown.error().code, ErrorCode::None);
}

}  // namespace
}  // namespace tv::app
