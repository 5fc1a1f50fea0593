/*
 * Brings chord text into one canonical spelling, checks it against the binding rules and holds an
 * optional chord for each action. Text from the settings or a caller goes through normalize_chord
 * first and validate_chord second, because the rules and the clash checks compare exact strings.
 * keymap_from_settings is lenient: a bad value leaves the default standing and a contested chord
 * goes to one action. apply_keymap_changes is strict: it works on a copy and gives back the first
 * problem as text. keymap_message then divides the result between host and page by the scope in
 * the action table, whose row order also settles contested chords.
 */
#include "core/settings/keymap.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/base/unicode.h"

namespace tv {

namespace {

using enum KeymapScope;

// The position of a name here is also its slot in the `present` flags of normalize_chord, so this
// order is the order written out. Chords are compared as plain strings, so another order would
// stop them matching the stored defaults such as "ctrl+alt+shift+z".
constexpr std::array<std::string_view, 4> modifier_order{"ctrl", "cmd", "alt", "shift"};

// Defaults that macOS users expect in other places than a plain swap of ctrl for cmd.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> mac_os_defaults{{
    {"ctrl+h", "cmd+alt+f"},
    {"ctrl+alt+f", "cmd+alt+w"},
    {"ctrl+shift+1", "cmd+alt+1"},
    {"ctrl+shift+2", "cmd+alt+2"},
    {"ctrl+shift+3", "cmd+alt+3"},
    {"ctrl+shift+4", "cmd+alt+4"},
    {"ctrl+shift+5", "cmd+alt+5"},
    {"ctrl+shift+6", "cmd+alt+6"},
    {"ctrl+shift+0", "cmd+alt+0"},
}};

// Looked up once with no second pass, so the right side must already be the final name, and the
// left side must be lowercase. "+" itself cannot be listed: it is the separator, and
// normalize_chord adds "plus" for it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> key_aliases{{
    {",", "comma"},
    {"-", "minus"},
    {".", "period"},
    {"=", "plus"},
    {"add", "plus"},
    {"equal", "plus"},
    {"dot", "period"},
    {"esc", "escape"},
    {"del", "delete"},
    {"next", "pagedown"},
    {"prior", "pageup"},
    {"page_up", "pageup"},
    {"page_down", "pagedown"},
    {"subtract", "minus"},
    {"spacebar", "space"},
}};

std::string_view primary_modifier(ChordPlatform platform) {
  return platform == ChordPlatform::mac_os ? "cmd" : "ctrl";
}

// Unknown words come back unchanged and are dropped later because modifier_order does not hold
// them. With `other`, "cmd" turns into "ctrl", so "cmd+b" written for macOS still binds as
// "ctrl+b".
std::string_view modifier_alias(std::string_view modifier, ChordPlatform platform) {
  if (modifier == "mod" || modifier == "cmd" || modifier == "meta" || modifier == "command") {
    return primary_modifier(platform);
  }
  if (modifier == "control") return "ctrl";
  if (modifier == "option") return "alt";
  return modifier;
}

std::string_view key_alias(std::string_view key) {
  for (const auto& [alias, name] : key_aliases) {
    if (key == alias) return name;
  }
  return key;
}

// Gives one part more than there are plus signs, empty ones included: "ctrl+" gives "ctrl" and "",
// and empty text gives one empty part. The result is therefore never empty, which lets
// validate_chord call back() on it. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// An empty stored default has to become no chord at all. The clash checks skip entries without a
// chord, whereas two empty strings would count as the same chord held twice.
std::optional<std::string> default_chord_of(const KeymapAction& action, ChordPlatform platform) {
  if (action.default_chord.empty()) return std::nullopt;
  return platform_default_chord(action.default_chord, platform);
}

std::string known_action_ids() {
  std::vector<std::string> ids;
  for (const auto& action : keymap_actions) ids.emplace_back(action.id);
  return join(ids, ", ");
}

}  // namespace

// Row order matters: when two actions ask for one chord in the settings, the upper row keeps it.
// Defaults must be canonical already, since they are matched as exact text and used without
// normalizing. Fewer rows than keymap_action_count would still compile and leave rows with an
// empty id at the end.
const std::array<KeymapAction, keymap_action_count> keymap_actions{{
    {"newTab", "New tab", "ctrl+n", app},
    {"openFiles", "Open files", "ctrl+o", app},
    {"save", "Save", "ctrl+s", app},
    {"saveAs", "Save as", "ctrl+shift+s", app},
    {"closeTab", "Close tab", "ctrl+w", app},
    {"reopenClosedTab", "Reopen closed tab", "ctrl+shift+t", app},
    {"nextTab", "Next tab", "ctrl+tab", app},
    {"previousTab", "Previous tab", "ctrl+shift+tab", app},
    {"settings", "Settings", "ctrl+comma", app},
    {"zoomIn", "Zoom in", "ctrl+plus", app},
    {"zoomOut", "Zoom out", "ctrl+minus", app},
    {"zoomReset", "Reset zoom", "ctrl+0", app},
    {"find", "Find", "ctrl+f", editor},
    {"findReplace", "Find and replace", "ctrl+h", editor},
    {"widthNarrower", "Narrower text column", "ctrl+alt+arrowleft", editor},
    {"widthWider", "Wider text column", "ctrl+alt+arrowright", editor},
    {"widthFull", "Full width text column", "ctrl+alt+f", editor},
    {"undoAgentChange", "Undo agent change", "ctrl+alt+z", editor},
    {"redoAgentChange", "Redo agent change", "ctrl+alt+shift+z", editor},
    {"agentHistory", "Agent history", "", editor},
    {"bold", "Bold", "ctrl+b", editor},
    {"italic", "Italic", "ctrl+i", editor},
    {"strikethrough", "Strikethrough", "ctrl+shift+x", editor},
    {"highlight", "Highlight", "ctrl+shift+h", editor},
    {"inlineCode", "Inline code", "ctrl+e", editor},
    {"link", "Link", "ctrl+k", editor},
    {"heading1", "Heading 1", "ctrl+shift+1", editor},
    {"heading2", "Heading 2", "ctrl+shift+2", editor},
    {"heading3", "Heading 3", "ctrl+shift+3", editor},
    {"heading4", "Heading 4", "ctrl+shift+4", editor},
    {"heading5", "Heading 5", "ctrl+shift+5", editor},
    {"heading6", "Heading 6", "ctrl+shift+6", editor},
    {"normalText", "Normal text", "ctrl+shift+0", editor},
    {"bulletList", "Bullet list", "ctrl+shift+8", editor},
    {"numberedList", "Numbered list", "ctrl+shift+7", editor},
    {"taskList", "Task list", "ctrl+shift+9", editor},
    {"quote", "Quote", "ctrl+shift+period", editor},
    {"pastePlainText", "Paste as plain text", "ctrl+shift+v", editor},
    {"toggleLineNumbers", "Show or hide line numbers", "", editor},
    {"toggleWordCount", "Show or hide the word count", "", editor},
}};

// The last part is taken as the key and everything before it as modifiers: "Shift+Ctrl+K" splits
// into shift, ctrl and k, sets two flags, and comes out as "ctrl+shift+k". A modifier in last
// place is kept as the key, so "ctrl+shift" stays as it is and validate_chord refuses it.
std::string normalize_chord(std::string_view text, ChordPlatform platform) {
  // Lowercasing comes first because the alias tables and modifier names are matched in lowercase.
  // `parts` holds views into this string, so it must live as long as they do.
  const std::string lowered = simple_lowercase(trim(text));
  if (lowered.empty()) return {};
  // "ctrl++" and a lone "+" name the plus key; splitting at "+" would lose it.
  const bool trailing_plus = lowered == "+" || lowered.ends_with("++");
  std::vector<std::string_view> parts;
  // Blank parts are dropped, which makes doubled separators harmless: "ctrl++" splits into "ctrl",
  // "" and "", leaving "ctrl", and the key "plus" is then appended.
  for (const auto part : split_plus(lowered)) {
    const auto trimmed = trim(part);
    if (!trimmed.empty()) parts.push_back(trimmed);
  }
  if (trailing_plus) parts.emplace_back("plus");
  // Reached by text such as "+ +", which has only blank parts and does not end in "++". Without
  // this return, back() below would be called on an empty vector.
  if (parts.empty()) return {};

  std::array<bool, modifier_order.size()> present{};
  // The bound `i + 1 < size` leaves out the key. Flags make repeats collapse after the aliases are
  // resolved: "ctrl+ctrl+b", and with `other` also "cmd+ctrl+b", set the same slot twice and give
  // "ctrl+b".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = modifier_alias(parts[i], platform);
    const auto found = std::find(modifier_order.begin(), modifier_order.end(), modifier);
    if (found != modifier_order.end()) present[static_cast<std::size_t>(found - modifier_order.begin())] = true;
  }
  std::string out;
  for (std::size_t i = 0; i < modifier_order.size(); ++i) {
    if (!present[i]) continue;
    out += modifier_order[i];
    out += '+';
  }
  out += key_alias(parts.back());
  return out;
}

// The length limit allows two digits at most, so `value` stays below 100. Leading zeros are
// accepted: "f05" counts as 5, while "f0" and "f13" fall outside the range.
bool is_function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return false;
  int value = 0;
  for (const char c : key.substr(1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 12;
}

// Compares the number by value, not by text, so "ctrl+003" is tab 3 with `other`, while "ctrl+10"
// reaches the cap and is free. A further modifier, as in "ctrl+shift+1", fails at the first letter
// that is not a digit.
std::optional<int> reserved_tab_chord(std::string_view chord, ChordPlatform platform) {
  const std::string prefix = fmt::format("{}+", primary_modifier(platform));
  if (!chord.starts_with(prefix)) return std::nullopt;
  const std::string_view number = chord.substr(prefix.size());
  if (number.empty()) return std::nullopt;
  int value = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), 10);  // anything above 9 is no tab; the cap keeps it small
  }
  if (value < 1 || value > 9) return std::nullopt;
  return value;
}

// A returned text means refusal, so callers read an empty optional as acceptance. The checks run
// from the modifiers to the key to the pair of both, and the first failure decides which reason
// the user sees.
std::optional<std::string> validate_chord(std::string_view chord, ChordPlatform platform) {
  const bool mac_os = platform == ChordPlatform::mac_os;
  if (chord.empty()) return "the chord is empty.";
  const auto parts = split_plus(chord);
  bool has_primary = false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto part = parts[i];
    const bool allowed = part == "ctrl" || part == "alt" || part == "shift" || (mac_os && part == "cmd");
    if (!allowed) {
      return mac_os ? "use only the modifiers ctrl, cmd, alt, and shift."
                    : "use only the modifiers ctrl, alt, and shift.";
    }
    // Every allowed modifier except shift sets this flag, alt included: "alt+x" passes, while
    // "shift+x" is refused and "shift+f12" is let through by the function key rule.
    has_primary = has_primary || part != "shift";
  }
  const auto key = parts.back();
  // Keys do not pass through modifier_alias, so "ctrl+control" arrives with "control" in key
  // position and has to be named here. The empty case comes from text ending in "+".
  if (key.empty() || key == "ctrl" || key == "cmd" || key == "alt" || key == "shift" || key == "control") {
    return "the chord needs a key that is not a modifier.";
  }
  if (!has_primary && !is_function_key(key)) {
    return mac_os ? "use Cmd, Ctrl, or Option with the key, or a key from F1 to F12."
                  : "use Ctrl or Alt with the key, or a key from F1 to F12.";
  }
  if (reserved_tab_chord(chord, platform)) {
    return mac_os ? "Cmd+1 to Cmd+9 go to a tab and cannot change." : "Ctrl+1 to Ctrl+9 go to a tab and cannot change.";
  }
  return std::nullopt;
}

// The exceptions must be tried before the general swap. Swapping "ctrl+alt+f" would give
// "cmd+alt+f", which the table already assigns to "ctrl+h", so it moves to "cmd+alt+w" instead.
std::string platform_default_chord(std::string_view stored_default, ChordPlatform platform) {
  if (platform != ChordPlatform::mac_os) return std::string(stored_default);
  for (const auto& [stored, mac_os] : mac_os_defaults) {
    if (stored_default == stored) return std::string(mac_os);
  }
  // Switching tabs is ctrl+tab on macOS too.
  if (stored_default == "ctrl+tab" || stored_default == "ctrl+shift+tab") return std::string(stored_default);
  // 5 is the length of "ctrl+". Putting cmd in that place keeps the text canonical, as cmd also
  // stands before alt and shift: "ctrl+shift+7" gives "cmd+shift+7".
  if (stored_default.starts_with("ctrl+")) return fmt::format("cmd+{}", stored_default.substr(5));
  return std::string(stored_default);
}

// Works in two passes: first each action gets its wish or its default, then clashes are settled.
// The clash pass needs the finished list, because a chord from the settings can collide with
// another action's default.
Keymap keymap_from_settings(const std::optional<Json>& object, ChordPlatform platform) {
  Keymap keymap{.entries = {}, .platform = platform};
  keymap.entries.reserve(keymap_actions.size());
  const bool has_object = object && object->is_object();
  for (const auto& action : keymap_actions) {
    std::optional<std::string> chord = default_chord_of(action, platform);
    if (has_object) {
      const auto found = object->find(action.id);
      if (found != object->end()) {
        // Null unbinds the action on purpose, which differs from a missing key. Numbers, other
        // types and refused text, including the empty chord, leave the default in place.
        if (found->is_null()) {
          chord.reset();
        } else if (found->is_string()) {
          std::string normalized = normalize_chord(found->get_ref<const std::string&>(), platform);
          if (!validate_chord(normalized, platform)) chord = std::move(normalized);
        }
      }
    }
    keymap.entries.push_back({std::string(action.id), std::move(chord)});
  }
  // A chord belongs to the first action in table order that asks for it.
  for (std::size_t i = 0; i < keymap.entries.size(); ++i) {
    auto& chord = keymap.entries[i].chord;
    if (!chord) continue;
    // Only earlier entries are searched, and those that lost their chord no longer match. With
    // bold set to "ctrl+i", italic comes later and ends without a chord; it does not get another
    // one.
    const bool taken = std::any_of(keymap.entries.begin(), keymap.entries.begin() + static_cast<std::ptrdiff_t>(i),
                                   [&](const KeymapEntry& earlier) { return earlier.chord == chord; });
    if (taken) chord.reset();
  }
  return keymap;
}

std::expected<bool, std::string> apply_keymap_changes(Keymap& keymap, const Json& changes) {
  if (!changes.is_object()) {
    return std::unexpected(
        std::string(R"(Parameter keymap must be an object, for example {"closeTab":"ctrl+alt+w"}.)"));
  }
  // Edits go into a copy so that each error return below leaves the caller's keymap untouched,
  // even when earlier members of `changes` were already applied.
  std::vector<KeymapEntry> entries = keymap.entries;
  for (const auto& [name, value] : changes.items()) {
    const KeymapAction* action = find_action(name);
    // Both lookups are needed: the table row supplies the default and the entry is where the chord
    // is written. A keymap without an entry for a known id gets the same refusal.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const KeymapEntry& e) { return e.id == name; });
    if (action == nullptr || entry == entries.end()) {
      return std::unexpected(fmt::format("Unknown action \"{}\". Known actions: {}.", name, known_action_ids()));
    }
    if (value.is_null()) {
      entry->chord.reset();
    } else if (!value.is_string()) {
      // The replace handler keeps dump from throwing when the refused value holds bytes that are
      // not UTF-8.
      return std::unexpected(fmt::format("Chord for {} must be a string or null, not {}.", name,
                                         value.dump(-1, ' ', false, Json::error_handler_t::replace)));
    } else if (const auto& text = value.get_ref<const std::string&>(); text == "default") {
      // The word is compared with the raw text, so only lowercase "default" arrives here.
      // "Default" is treated as a key name and refused for lack of a modifier.
      entry->chord = default_chord_of(*action, keymap.platform);
    } else {
      std::string normalized = normalize_chord(text, keymap.platform);
      if (const auto reason = validate_chord(normalized, keymap.platform)) {
        return std::unexpected(fmt::format("Chord \"{}\" for {}: {}", text, name, *reason));
      }
      entry->chord = std::move(normalized);
    }
  }
  // Clashes are checked only after all changes are in, so a chord can move between actions in one
  // call whatever the member order. Each entry finds itself as a holder, hence the limit of one.
  for (const auto& entry : entries) {
    if (!entry.chord) continue;
    std::vector<std::string> holders;
    for (const auto& other : entries) {
      if (other.chord == entry.chord) holders.push_back(other.id);
    }
    if (holders.size() > 1) {
      return std::unexpected(
          fmt::format("Chord \"{}\" is in use by {}. Give the other action a different chord or null in the same call.",
                      *entry.chord, join(holders, " and ")));
    }
  }
  // Must be computed before the move below empties `entries`. Setting a chord that is already
  // bound succeeds and gives false.
  const bool changed = entries != keymap.entries;
  keymap.entries = std::move(entries);
  return changed;
}

// The two halves show a missing chord differently: an unbound host action is simply absent from
// `forward`, while an unbound page action is listed with null.
Json keymap_message(const Keymap& keymap) {
  Json forward = Json::array();
  const auto add_forward = [&](const std::string& chord) {
    if (std::find(forward.begin(), forward.end(), Json(chord)) == forward.end()) forward.push_back(chord);
  };
  Json editor_chords = Json::object();
  for (const auto& entry : keymap.entries) {
    const KeymapAction* action = find_action(entry.id);
    if (action == nullptr) continue;
    if (action->scope == app) {
      if (entry.chord) add_forward(*entry.chord);
    } else {
      editor_chords[entry.id] = entry.chord ? Json(*entry.chord) : Json(nullptr);
    }
  }
  // Tab chords belong to no action, so they are added here by hand. The range has to agree with
  // reserved_tab_chord, which keeps actions from taking them.
  for (int tab = 1; tab <= 9; ++tab) add_forward(fmt::format("{}+{}", primary_modifier(keymap.platform), tab));
  Json message = Json::object();
  message["type"] = "keymap";
  message["forward"] = std::move(forward);
  message["editor"] = std::move(editor_chords);
  return message;
}

// An unbound action is written as null and not left out, because keymap_from_settings reads a
// missing key as a request for the default.
Json keymap_entries_to_json(const std::vector<KeymapEntry>& entries) {
  Json out = Json::object();
  for (const auto& entry : entries) out[entry.id] = entry.chord ? Json(*entry.chord) : Json(nullptr);
  return out;
}

std::optional<std::string> chord_of(const Keymap& keymap, std::string_view id) {
  for (const auto& entry : keymap.entries) {
    if (entry.id == id) return entry.chord;
  }
  return std::nullopt;
}

// The pointer leads into the constant table and stays valid for the whole run. Ids are matched
// with their case.
const KeymapAction* find_action(std::string_view id) {
  const auto found = std::find_if(keymap_actions.begin(), keymap_actions.end(),
                                  [&](const KeymapAction& action) { return action.id == id; });
  return found == keymap_actions.end() ? nullptr : &*found;
}

bool entry_has_chord(const KeymapEntry& entry, std::string_view chord) {
  return entry.chord && *entry.chord == chord;
}

}  // namespace tv
