/*
 * Pins down the chord rules for both platforms: canonical text, refusal reasons, defaults, the
 * merge with settings, strict changes and the page message. Most tests run a table of cases
 * through one function and print the input on failure. Error texts are compared in full, so
 * rewording a message in the implementation means changing it here too. Each test builds its own
 * keymap, so none depends on the order they run in.
 */
#include "core/settings/keymap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

constexpr auto mac = ChordPlatform::mac_os;
constexpr auto other = ChordPlatform::other;

// Builds the id list separately from the implementation, so the "Known actions" text is checked
// against the table and not against the helper that wrote it.
std::string all_ids() {
  std::string out;
  for (const auto& action : keymap_actions) {
    if (!out.empty()) out += ", ";
    out += action.id;
  }
  return out;
}

TEST(Keymap, ActionTableHoldsFortyUniqueActions) {
  EXPECT_EQ(keymap_actions.size(), 40u);
  EXPECT_EQ(keymap_actions.front().id, "newTab");
  EXPECT_EQ(keymap_actions.back().id, "toggleWordCount");
  // Comparing addresses also proves the ids unique: find_action gives the first match, so a second
  // row with the same id would get the address of the first.
  for (const auto& action : keymap_actions) EXPECT_EQ(find_action(action.id), &action) << action.id;
  EXPECT_EQ(find_action("Bold"), nullptr);
  for (const auto& action : keymap_actions) {
    if (!action.default_chord.empty()) {
      // Each stored default must come out of normalizing unchanged. Otherwise a user typing the
      // same chord would get a different string, and the clash check would miss the pair.
      EXPECT_EQ(normalize_chord(action.default_chord, other), action.default_chord);
      EXPECT_EQ(validate_chord(action.default_chord, other), std::nullopt) << action.id;
      const auto mac_default = platform_default_chord(action.default_chord, mac);
      // The macOS form is produced by the swap or the exception table and used without a check at
      // run time, so its validity is proven here.
      EXPECT_EQ(validate_chord(mac_default, mac), std::nullopt) << action.id;
    }
  }
}

TEST(Keymap, NormalisesChordTexts) {
  struct Case {
    ChordPlatform platform;
    std::string_view text, chord;
  };
  // Covers one rule a row: outer and inner spaces, modifier order, the plus key, aliases, repeats,
  // dropped modifiers and empty text. "ctrl+f05" staying as it is shows that leading zeros are not
  // removed.
  const std::vector<Case> cases{
      {mac, "  Command + Option + ArrowLeft  ", "cmd+alt+arrowleft"},
      {mac, "Shift+Ctrl+K", "ctrl+shift+k"},
      {mac, "ctrl++", "ctrl+plus"},
      {mac, "+", "plus"},
      {mac, "ctrl+=", "ctrl+plus"},
      {mac, "ctrl+esc", "ctrl+escape"},
      {mac, "mod+1", "cmd+1"},
      {mac, "super+x", "x"},
      {mac, "ctrl+ctrl+b", "ctrl+b"},
      {mac, "   ", ""},
      {mac, "+++", "plus"},
      {mac, "control+option+Page_Down", "ctrl+alt+pagedown"},
      {mac, "alt+shift+cmd+ctrl+,", "ctrl+cmd+alt+shift+comma"},
      {other, "cmd+b", "ctrl+b"},
      {other, "meta+b", "ctrl+b"},
      {other, "Mod+Shift+.", "ctrl+shift+period"},
      {other, "ctrl+f05", "ctrl+f05"},
      {other, "\xC3\x84+ctrl+\xC3\x96", "ctrl+\xC3\xB6"},  // Unicode lowercase; Ä is no modifier
      {other, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_chord(c.text, c.platform), c.chord) << c.text;
}

TEST(Keymap, ValidatesChordsWithExactReasons) {
  // The two platforms name different modifiers in this reason, so each has its own text.
  const std::string mac_needs_key = "use Cmd, Ctrl, or Option with the key, or a key from F1 to F12.";
  const std::string other_needs_key = "use Ctrl or Alt with the key, or a key from F1 to F12.";
  struct Case {
    ChordPlatform platform;
    std::string_view chord;
    std::optional<std::string> reason;
  };
  // These chords go straight into validation without normalizing, which is how "hyper+x" and, for
  // `other`, "cmd+b" reach the modifier rule at all. "cmd+10" next to "cmd+03" shows that the tab
  // rule goes by value, not by the number of digits.
  const std::vector<Case> cases{
      {mac, "", "the chord is empty."},
      {mac, "x", mac_needs_key},
      {mac, "shift+x", mac_needs_key},
      {mac, "f5", std::nullopt},
      {mac, "shift+f12", std::nullopt},
      {mac, "f05", std::nullopt},
      {mac, "f13", mac_needs_key},
      {mac, "f0", mac_needs_key},
      {mac, "ctrl+shift", "the chord needs a key that is not a modifier."},
      {mac, "ctrl+control", "the chord needs a key that is not a modifier."},
      {mac, "ctrl+", "the chord needs a key that is not a modifier."},
      {mac, "cmd+3", "Cmd+1 to Cmd+9 go to a tab and cannot change."},
      {mac, "cmd+03", "Cmd+1 to Cmd+9 go to a tab and cannot change."},
      {mac, "ctrl+3", std::nullopt},
      {mac, "cmd+shift+3", std::nullopt},
      {mac, "cmd+0", std::nullopt},
      {mac, "cmd+10", std::nullopt},
      {mac, "hyper+x", "use only the modifiers ctrl, cmd, alt, and shift."},
      {other, "ctrl+3", "Ctrl+1 to Ctrl+9 go to a tab and cannot change."},
      {other, "ctrl+003", "Ctrl+1 to Ctrl+9 go to a tab and cannot change."},
      {other, "cmd+3", "use only the modifiers ctrl, alt, and shift."},
      {other, "cmd+b", "use only the modifiers ctrl, alt, and shift."},
      {other, "shift+x", other_needs_key},
      {other, "alt+x", std::nullopt},
      {other, "ctrl+alt+arrowleft", std::nullopt},
      {other, "f12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_chord(c.chord, c.platform), c.reason) << c.chord;

  EXPECT_EQ(reserved_tab_chord("cmd+9", mac), 9);
  EXPECT_EQ(reserved_tab_chord("ctrl+1", other), 1);
  // With macOS rules ctrl is not the primary modifier, so ctrl with a digit stays free for
  // actions.
  EXPECT_EQ(reserved_tab_chord("ctrl+1", mac), std::nullopt);
  EXPECT_EQ(reserved_tab_chord("ctrl+shift+1", other), std::nullopt);
  // The number is too long for an int. The running value sticks at 10 from the second digit on, so
  // the answer is no tab and nothing overflows.
  EXPECT_EQ(reserved_tab_chord("ctrl+99999999999999999999", other), std::nullopt);
}

TEST(Keymap, PlatformDefaults) {
  struct Case {
    std::string_view stored, mac_os;
  };
  // The first five rows come from the exception table, the two tab rows stay on ctrl, and the next
  // two take the plain swap. "alt+x" has no leading ctrl and passes through.
  const std::vector<Case> cases{
      {"ctrl+h", "cmd+alt+f"},
      {"ctrl+alt+f", "cmd+alt+w"},
      {"ctrl+shift+1", "cmd+alt+1"},
      {"ctrl+shift+6", "cmd+alt+6"},
      {"ctrl+shift+0", "cmd+alt+0"},
      {"ctrl+tab", "ctrl+tab"},
      {"ctrl+shift+tab", "ctrl+shift+tab"},
      {"ctrl+shift+7", "cmd+shift+7"},
      {"ctrl+b", "cmd+b"},
      {"alt+x", "alt+x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform_default_chord(c.stored, mac), c.mac_os) << c.stored;
    // Away from macOS the stored text is already the default, so each row must come back
    // unchanged.
    EXPECT_EQ(platform_default_chord(c.stored, other), c.stored);
  }
}

TEST(Keymap, BuildsFromTheSettingsFallingBackSilently) {
  const Keymap defaults = keymap_from_settings(std::nullopt, other);
  ASSERT_EQ(defaults.entries.size(), 40u);
  EXPECT_EQ(defaults.platform, other);
  EXPECT_EQ(chord_of(defaults, "findReplace"), "ctrl+h");
  EXPECT_EQ(chord_of(defaults, "agentHistory"), std::nullopt);
  EXPECT_EQ(chord_of(keymap_from_settings(std::nullopt, mac), "findReplace"), "cmd+alt+f");
  // "cmd" is read as ctrl here, so bold takes "ctrl+i", the default of italic. Italic stands later
  // in the table and is left without a chord.
  const Keymap linux_keymap = keymap_from_settings(Json{{"bold", "cmd+i"}}, other);
  EXPECT_EQ(chord_of(linux_keymap, "bold"), "ctrl+i");
  EXPECT_EQ(chord_of(linux_keymap, "italic"), std::nullopt);

  struct Case {
    Json object;
    std::string_view id;
    std::optional<std::string> chord;
  };
  // Bad values fall back without an error: a number, a chord lacking a modifier, and ids that do
  // not exist or differ in case. Only null removes the default. The last two rows look at one
  // clash from both sides: newTab keeps "cmd+n" by its default, although agentHistory asked for it
  // explicitly.
  const std::vector<Case> cases{
      {Json{{"bold", "cmd+i"}}, "bold", "cmd+i"},
      {Json{{"bold", "cmd+i"}}, "italic", std::nullopt},  // later in the table: loses the chord
      {Json{{"bold", 5}}, "bold", "cmd+b"},
      {Json{{"bold", "x"}}, "bold", "cmd+b"},
      {Json{{"bold", nullptr}}, "bold", std::nullopt},
      {Json{{"bold", " Mod + Shift + B "}}, "bold", "cmd+shift+b"},
      {Json{{"Bold", "cmd+y"}, {"nothing", "cmd+y"}}, "bold", "cmd+b"},
      {Json{{"agentHistory", "cmd+n"}}, "newTab", "cmd+n"},  // the earlier action keeps it
      {Json{{"agentHistory", "cmd+n"}}, "agentHistory", std::nullopt},
  };
  for (const auto& c : cases) {
    const Keymap keymap = keymap_from_settings(c.object, mac);
    EXPECT_EQ(chord_of(keymap, c.id), c.chord) << c.object.dump() << " " << c.id;
  }
}

TEST(Keymap, AppliesChangesAllOrNothing) {
  const Keymap start = keymap_from_settings(std::nullopt, mac);
  struct Case {
    Json changes;
    std::string error;
  };
  // Some rows put a valid change beside a bad one, such as italic set to null before the unknown
  // id, so an early write to the real keymap would show. "Default" with a capital is refused as an
  // ordinary key.
  const std::vector<Case> refused{
      {Json{{"bold", "cmd+i"}},
       "Chord \"cmd+i\" is in use by bold and italic. Give the other action a different chord or null in the same "
       "call."},
      {Json{{"italic", nullptr}, {"nope", "cmd+y"}}, "Unknown action \"nope\". Known actions: " + all_ids() + "."},
      {Json{{"bold", 5}}, "Chord for bold must be a string or null, not 5."},
      {Json{{"bold", true}}, "Chord for bold must be a string or null, not true."},
      {Json{{"bold", Json::array({"x"})}}, "Chord for bold must be a string or null, not [\"x\"]."},
      {Json{{"bold", "Shift+X"}},
       "Chord \"Shift+X\" for bold: use Cmd, Ctrl, or Option with the key, or a key from F1 to F12."},
      {Json{{"bold", "cmd+3"}}, "Chord \"cmd+3\" for bold: Cmd+1 to Cmd+9 go to a tab and cannot change."},
      {Json{{"italic", "cmd+y"}, {"bold", "Default"}},
       "Chord \"Default\" for bold: use Cmd, Ctrl, or Option with the key, or a key from F1 to F12."},
      {Json::array(), "Parameter keymap must be an object, for example {\"closeTab\":\"ctrl+alt+w\"}."},
  };
  for (const auto& c : refused) {
    // Each case starts from a fresh copy, so a change leaking out of one refusal cannot affect the
    // next.
    Keymap keymap = start;
    const auto applied = apply_keymap_changes(keymap, c.changes);
    ASSERT_FALSE(applied.has_value()) << c.changes.dump();
    EXPECT_EQ(applied.error(), c.error);
    EXPECT_EQ(keymap, start) << "unchanged after " << c.changes.dump();
  }

  Keymap keymap = start;
  // Binding bold to the chord of italic was refused above; it works once the same call also
  // releases italic.
  auto applied = apply_keymap_changes(keymap, Json{{"bold", "cmd+i"}, {"italic", nullptr}});
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_TRUE(*applied);
  EXPECT_EQ(chord_of(keymap, "bold"), "cmd+i");
  EXPECT_EQ(chord_of(keymap, "italic"), std::nullopt);

  applied = apply_keymap_changes(keymap, Json{{"bold", "Cmd + I"}});
  ASSERT_TRUE(applied.has_value());
  // Different spelling, same canonical chord: success is reported, but without a change.
  EXPECT_FALSE(*applied) << "the same chord again";

  // A chord can move from one action to another in one call.
  applied = apply_keymap_changes(keymap, Json{{"findReplace", "default"}, {"italic", "default"}, {"bold", "default"}});
  ASSERT_TRUE(applied.has_value()) << applied.error();
  // Bold gives "cmd+i" back while italic reclaims it in the same call, which works only because
  // clashes are checked after all members are applied.
  EXPECT_EQ(keymap, start);
  applied = apply_keymap_changes(keymap, Json{{"agentHistory", "default"}});
  ASSERT_TRUE(applied.has_value());
  // This action has no default, so "default" leaves it unbound as before and counts as no change.
  EXPECT_FALSE(*applied);

  Keymap linux_keymap = keymap_from_settings(std::nullopt, other);
  // "cmd+alt+f" is the macOS default of findReplace, but here it is read as "ctrl+alt+f", which
  // widthFull holds. The error shows the canonical chord, not the text passed in.
  applied = apply_keymap_changes(linux_keymap, Json{{"findReplace", "cmd+alt+f"}});
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(),
            "Chord \"ctrl+alt+f\" is in use by findReplace and widthFull. Give the other action a different chord or "
            "null in the same call.")
      << "cmd means ctrl here";
}

TEST(Keymap, MessageListsForwardedAndEditorChords) {
  const Json mac_message = keymap_message(keymap_from_settings(std::nullopt, mac));
  EXPECT_EQ(mac_message.begin().key(), "type");
  EXPECT_EQ(mac_message["type"], "keymap");
  // The 12 host actions come in table order, followed by the nine tab chords, which makes 21.
  EXPECT_EQ(mac_message["forward"],
            (Json{"cmd+n",          "cmd+o",     "cmd+s",    "cmd+shift+s", "cmd+w", "cmd+shift+t", "ctrl+tab",
                  "ctrl+shift+tab", "cmd+comma", "cmd+plus", "cmd+minus",   "cmd+0", "cmd+1",       "cmd+2",
                  "cmd+3",          "cmd+4",     "cmd+5",    "cmd+6",       "cmd+7", "cmd+8",       "cmd+9"}));
  const Json& editor = mac_message["editor"];
  // The remaining 28 of the 40 actions belong to the page. All are listed, with null for those
  // without a chord.
  EXPECT_EQ(editor.size(), 28u);
  EXPECT_EQ(editor.begin().key(), "find");
  EXPECT_EQ(editor["agentHistory"], nullptr);
  EXPECT_EQ(editor["toggleLineNumbers"], nullptr);
  EXPECT_EQ(editor["toggleWordCount"], nullptr);
  EXPECT_EQ(editor["heading1"], "cmd+alt+1");

  Keymap keymap = keymap_from_settings(std::nullopt, other);
  ASSERT_TRUE(apply_keymap_changes(keymap, Json{{"save", nullptr}, {"newTab", "ctrl+shift+n"}}).has_value());
  const Json message = keymap_message(keymap);
  // Eleven host chords remain once save has none, plus nine tab chords. The first tab chord
  // therefore sits at index 11.
  EXPECT_EQ(message["forward"].size(), 20u) << "save has no chord";
  EXPECT_EQ(message["forward"][0], "ctrl+shift+n");
  EXPECT_EQ(message["forward"][11], "ctrl+1");
  EXPECT_EQ(message["editor"]["findReplace"], "ctrl+h");
}

TEST(Keymap, StoredFormHoldsEveryAction) {
  const Json stored = keymap_entries_to_json(keymap_from_settings(Json{{"bold", nullptr}}, other).entries);
  ASSERT_EQ(stored.size(), 40u);
  EXPECT_EQ(stored.begin().key(), "newTab");
  EXPECT_EQ(stored["bold"], nullptr);
  EXPECT_EQ(stored["italic"], "ctrl+i");
  // Writing and reading back must give an equal keymap. This holds for bold only because its
  // missing chord is stored as null; leaving it out would bring "ctrl+b" back.
  EXPECT_EQ(keymap_from_settings(stored, other), keymap_from_settings(Json{{"bold", nullptr}}, other));
  const KeymapEntry entry{"bold", "ctrl+b"};
  EXPECT_TRUE(entry_has_chord(entry, "ctrl+b"));
  // No chord is not the same as an empty chord, so even an empty search text must not match.
  EXPECT_FALSE(entry_has_chord(KeymapEntry{"bold", std::nullopt}, ""));
  EXPECT_EQ(keymap_from_settings(std::nullopt, other).entries.front(), (KeymapEntry{"newTab", "ctrl+n"}));
}

}  // namespace
}  // namespace tv
