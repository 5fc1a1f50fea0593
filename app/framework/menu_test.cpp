/*
 * Checks accelerator parsing, the matching of key presses against parsed accelerators, and the
 * building and filtering of menu items. The accelerator tests run tables of cases through
 * `parse_accelerator`, and the matching test feeds its results on to `accelerator_matches`. Error
 * texts are compared word for word, so rewording a message in the parser means changing it here as
 * well. No window or display is opened; the GDK header supplies only key constants.
 */
#include "app/framework/menu.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace tvfw {
namespace {

// The table pins down that names are read without regard to case ("shift+f12"), that letters come
// out as lower-case key values even with Shift, and that a final plus can itself be the key
// ("Ctrl++").
TEST(Accelerator, ParsesModifiersAndKeys) {
  struct Case {
    std::string_view text;
    Accelerator expected;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Q", {GDK_KEY_q, ModCtrl}},
      {"Cmd+Shift+S", {GDK_KEY_s, ModSuper | ModShift}},
      {"Ctrl+Alt+ArrowLeft", {GDK_KEY_Left, ModCtrl | ModAlt}},
      {"Cmd+Equal", {GDK_KEY_equal, ModSuper}},
      {"Ctrl+Shift+Tab", {GDK_KEY_Tab, ModCtrl | ModShift}},
      {"Ctrl+0", {GDK_KEY_0, ModCtrl}},
      {"F5", {GDK_KEY_F5, 0}},
      {"shift+f12", {GDK_KEY_F12, ModShift}},
      {"Ctrl+Period", {GDK_KEY_period, ModCtrl}},
      {"Ctrl+PageDown", {GDK_KEY_Page_Down, ModCtrl}},
      {"Ctrl++", {GDK_KEY_plus, ModCtrl}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_accelerator(c.text);
    // The streamed text is evaluated only when the assertion fails, so `error()` is not read from
    // a successful result.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

// "Ctrl+" lacks a key while "Ctrl++Q" has the unknown key "+Q": after the modifier's plus, the
// rest is taken as the key's name. F0 and F25 lie just outside the function keys that are
// accepted.
TEST(Accelerator, RefusesWhatItCannotUse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "The accelerator \"\" has no key."},
      {"Ctrl+", "The accelerator \"Ctrl+\" has no key."},
      {"Ctrl++Q", "The accelerator \"Ctrl++Q\" has an unknown key \"+Q\"."},
      {"Hyper+Q", "The accelerator \"Hyper+Q\" has an unknown modifier \"Hyper\"."},
      {"Ctrl+Banana", "The accelerator \"Ctrl+Banana\" has an unknown key \"Banana\"."},
      {"F0", "The accelerator \"F0\" has an unknown key \"F0\"."},
      {"F25", "The accelerator \"F25\" has an unknown key \"F25\"."},
  };
  for (const auto& [text, message] : cases) {
    const auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), message);
  }
}

// A press carries the key value as typed, the value the key has without Shift, and the modifiers
// held. Ctrl+Shift+1 arrives as `exclam` with base `1` and has to match through the base value.
TEST(Accelerator, MatchesKeyPressesAsTypedAndAsLabelled) {
  struct Case {
    std::string_view accelerator;
    KeyPress press;
    bool matches;
  };
  // Modifiers must agree exactly, so an extra Shift is as much a mismatch as a missing one:
  // Ctrl+Equal does not answer to a press typed as `plus` with Shift held.
  const Case cases[] = {
      {"Ctrl+S", {GDK_KEY_s, GDK_KEY_s, ModCtrl}, true},
      {"Ctrl+Shift+S", {GDK_KEY_S, GDK_KEY_s, ModCtrl | ModShift}, true},
      {"Ctrl+Shift+S", {GDK_KEY_s, GDK_KEY_s, ModCtrl}, false},
      {"Ctrl+S", {GDK_KEY_S, GDK_KEY_s, ModCtrl | ModShift}, false},
      {"Ctrl+Tab", {GDK_KEY_Tab, GDK_KEY_Tab, ModCtrl}, true},
      // Shift+Tab arrives as ISO_Left_Tab, with or without the key as labelled.
      {"Ctrl+Shift+Tab", {GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab, ModCtrl | ModShift}, true},
      {"Ctrl+Shift+Tab", {GDK_KEY_ISO_Left_Tab, GDK_KEY_ISO_Left_Tab, ModCtrl | ModShift}, true},
      {"Ctrl+Tab", {GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab, ModCtrl | ModShift}, false},
      // Shift turns the digit and the period keys into other symbols.
      {"Ctrl+Shift+1", {GDK_KEY_exclam, GDK_KEY_1, ModCtrl | ModShift}, true},
      {"Ctrl+Shift+Period", {GDK_KEY_greater, GDK_KEY_period, ModCtrl | ModShift}, true},
      {"Ctrl+Shift+1", {GDK_KEY_exclam, GDK_KEY_1, ModCtrl}, false},
      {"Ctrl+Equal", {GDK_KEY_equal, GDK_KEY_equal, ModCtrl}, true},
      {"Ctrl+Equal", {GDK_KEY_plus, GDK_KEY_equal, ModCtrl | ModShift}, false},
      {"Ctrl+Alt+ArrowLeft", {GDK_KEY_Left, GDK_KEY_Left, ModCtrl | ModAlt}, true},
      {"Cmd+K", {GDK_KEY_k, GDK_KEY_k, ModSuper}, true},
      {"Cmd+K", {GDK_KEY_k, GDK_KEY_k, ModCtrl}, false},
      {"F11", {GDK_KEY_F11, GDK_KEY_F11, 0}, true},
  };
  for (const Case& c : cases) {
    const auto accelerator = parse_accelerator(c.accelerator);
    ASSERT_TRUE(accelerator) << c.accelerator;
    EXPECT_EQ(accelerator_matches(*accelerator, c.press), c.matches)
        << c.accelerator << " against " << c.press.keyval << "/" << c.press.base_keyval << " " << c.press.modifiers;
  }
  // An accelerator with no key set must not fire, even on a press that is just as empty.
  EXPECT_FALSE(accelerator_matches(Accelerator{}, KeyPress{}));
}

// The parser's message has to come through `action_item` unaltered, and leaving the accelerator
// out is no error.
TEST(Menu, ActionItemFailsOnABadAccelerator) {
  EXPECT_TRUE(action_item("action:save", "Save", true, "Ctrl+S"));
  EXPECT_TRUE(action_item("action:x", "X", true, std::nullopt));
  const auto bad = action_item("action:x", "X", true, "Ctrl+Nope");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "The accelerator \"Ctrl+Nope\" has an unknown key \"Nope\".");
}

TEST(Menu, LeavesOutOtherPlatformsItemsAndLooseSeparators) {
  // Twelve items go in and five come out. The separator after Settings stays; the next two go
  // because only unsupported items stood between them and it, and the last one goes because
  // nothing follows it.
  const std::vector<MenuItem> items = {
      about_item(std::nullopt, {"Tessaravine", "1.0.1"}),
      separator_item(),
      *action_item("action:settings", "Settings…", true, "Ctrl+Comma"),
      separator_item(),
      predefined_item(Predefined::Services),
      separator_item(),
      predefined_item(Predefined::Hide),
      predefined_item(Predefined::HideOthers),
      predefined_item(Predefined::ShowAll),
      separator_item(),
      *action_item("quit", "Quit", true, "CmdOrCtrl+Q"),
      separator_item(),
  };
  std::vector<std::string> shown;
  for (const MenuItem& item : visible_items(items)) {
    // Action items are listed by id and standard ones by label, with a dash for the separator's
    // empty label. The final "quit" is therefore known to be the action and not the standard item,
    // which would read "Quit".
    shown.push_back(item.kind == MenuItem::Kind::Action ? item.id : std::string(item.label.empty() ? "―" : item.label));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"About", "―", "action:settings", "―", "quit"}));
}

}  // namespace
}  // namespace tvfw
