#pragma once
// Keyboard chords of the 40 built-in actions: the action table with its default chords, the
// canonical text of a chord and how any chord text is brought into it, the rules a chord must
// satisfy, the effective keymap built from the settings, changes by the page and by agents, and
// the `keymap` message that tells the page which chords to handle and which to hand back.
//
// The logic of both platforms is kept: on macOS cmd is the primary modifier, elsewhere ctrl.
// This program runs with `ChordPlatform::other`; the macOS rules stay selectable and tested.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/strict_json.h"

namespace tv {

enum class ChordPlatform { mac_os, other };

// The platform this program is built for.
inline constexpr ChordPlatform this_chord_platform = ChordPlatform::other;

enum class KeymapScope {
  app,     // the host runs it
  editor,  // the page runs it
};

struct KeymapAction {
  std::string_view id;
  std::string_view label;
  std::string_view default_chord;  // as stored (the form of other systems); empty: none
  KeymapScope scope;
};

inline constexpr std::size_t keymap_action_count = 40;
extern const std::array<KeymapAction, keymap_action_count> keymap_actions;

struct KeymapEntry {
  std::string id;
  std::optional<std::string> chord;
  friend bool operator==(const KeymapEntry&, const KeymapEntry&) = default;
};

// The effective bindings: one entry per action, in table order.
struct Keymap {
  std::vector<KeymapEntry> entries;
  ChordPlatform platform = this_chord_platform;
  friend bool operator==(const Keymap&, const Keymap&) = default;
};

// The canonical chord of a text as a user, the settings file or an agent wrote it: lowercase,
// modifiers once each in the order ctrl, cmd, alt, shift, then the key, joined with "+".
// Unknown modifiers are dropped. An unusable text gives the empty chord. Never fails.
[[nodiscard]] std::string normalize_chord(std::string_view text, ChordPlatform platform);

// None when the canonical chord may be bound; else the reason, a sentence for the user.
[[nodiscard]] std::optional<std::string> validate_chord(std::string_view chord, ChordPlatform platform);

// "f" and one or two digits with the value 1 to 12.
[[nodiscard]] bool is_function_key(std::string_view key);

// The tab number 1 to 9 when the chord is the primary modifier and that number: these chords
// select a tab and can be bound to no action.
[[nodiscard]] std::optional<int> reserved_tab_chord(std::string_view chord, ChordPlatform platform);

// An action's default on the platform, from its stored default.
[[nodiscard]] std::string platform_default_chord(std::string_view stored_default, ChordPlatform platform);

// The keymap of the settings object `keymap` (or none): each action's chord from the object when
// it is valid, else its default; a chord that an earlier action holds is dropped.
[[nodiscard]] Keymap keymap_from_settings(const std::optional<Json>& object, ChordPlatform platform);

// Applies an object of action id to chord text, null or "default", all or nothing: on an error
// the keymap is unchanged and the text says why. Whether any binding changed.
[[nodiscard]] std::expected<bool, std::string> apply_keymap_changes(Keymap& keymap, const Json& changes);

// The page message {type: "keymap", forward: [...], editor: {...}}.
[[nodiscard]] Json keymap_message(const Keymap& keymap);

// The stored form: action id to chord text or null, in table order.
[[nodiscard]] Json keymap_entries_to_json(const std::vector<KeymapEntry>& entries);

// The chord of an action id; none for an action without one and for an unknown id.
[[nodiscard]] std::optional<std::string> chord_of(const Keymap& keymap, std::string_view id);

// The action-table row of an id, or nullptr.
[[nodiscard]] const KeymapAction* find_action(std::string_view id);

// Whether the entry is bound to `chord` (an entry without a chord matches nothing).
[[nodiscard]] bool entry_has_chord(const KeymapEntry& entry, std::string_view chord);

}  // namespace tv
