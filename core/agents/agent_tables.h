#pragma once
// The two constant tables that decide what a coding agent may do: the agent permissions (the
// switches the user turns on and off) and the settings agents may change. Both programs compile
// them in: the application checks requests against them, the command-line tool quotes their
// words and builds its setting schemas from them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tv {

// One agent permission switch.
struct AgentPermission {
  // The member of the settings' `agentPermissions`, the `action` of a refused request, the
  // word `is_allowed` takes.
  std::string_view key;
  // The words of the command-line tool's command that needs it; refusals quote them.
  std::string_view command;
  // The heading it is shown under: "Read", "Edit", "Navigate", "Files" or "App".
  std::string_view group;
  // The English label of the switch.
  std::string_view description;
};

// In the order the settings dialog lists them and every permissions object is built.
inline constexpr std::array<AgentPermission, 24> agent_permission_table{{
    {"tabs", "tabs", "Read", "List the open tabs"},
    {"read", "read", "Read", "Read the text of a tab"},
    {"outline", "outline", "Read", "Read the headings"},
    {"selection", "selection", "Read", "Read the selection"},
    {"settings", "settings", "Read", "Read the settings"},
    {"replace", "replace", "Edit", "Replace text"},
    {"insert", "insert", "Edit", "Insert text"},
    {"setText", "set-text", "Edit", "Replace the whole text"},
    {"open", "open", "Navigate", "Open files"},
    {"focus", "focus", "Navigate", "Show a tab"},
    {"scroll", "scroll", "Navigate", "Scroll"},
    {"select", "select", "Navigate", "Move the cursor or select"},
    {"arrange", "open --right", "Navigate", "Arrange panes"},
    {"save", "save", "Files", "Save a tab"},
    {"close", "close", "Files", "Close a tab"},
    {"rename", "rename", "Files", "Rename a file"},
    {"new", "new", "Files", "Make a new sheet"},
    {"set", "set", "App", "Change settings"},
    {"keymap", "set keymap", "App", "Change keyboard shortcuts"},
    {"theme", "theme", "App", "Change the theme"},
    {"width", "width", "App", "Change the text column width"},
    {"zoom", "zoom", "App", "Change the zoom"},
    {"mode", "mode", "App", "Change the view mode of a tab"},
    {"window", "window", "App", "Show, minimize, or maximize the window"},
}};

// The row whose key equals `key` byte for byte, or none.
[[nodiscard]] const AgentPermission* find_agent_permission(std::string_view key);

// What agents may not do with a setting.
enum class AgentSettingRestriction : std::uint8_t {
  None,
  Always,    // an agent may never set the key
  WhenZero,  // an agent may not set the value 0
};

// Which value a setting takes.
enum class AgentSettingKind : std::uint8_t {
  Boolean,
  Word,  // one of the row's allowed words
  Zoom,
  ContentWidth,
  FlashSeconds,
  Colors,
  Spellcheck,
  Keymap,
  NewSheet,
};

// A member of an object-valued setting.
struct AgentSettingField {
  std::string_view name;
  std::string_view description;
};

// One setting that `updateSettings` accepts from agents.
struct AgentSettingSpec {
  AgentSettingRestriction restriction;
  std::string_view restriction_message;  // empty for `None`
  AgentSettingKind kind;
  std::span<const std::string_view> allowed_words;
  std::string_view key;         // the settings member as agents and the page name it
  std::string_view permission;  // the agent permission a change needs
  std::span<const AgentSettingField> sub_fields;
  std::optional<std::string_view> description;  // for agents
};

// In this order; the settings update also lists the keys in it ("Known settings: ").
extern const std::array<AgentSettingSpec, 18> agent_setting_table;

// The row for the settings key `key` (byte for byte), or none: agents cannot change that key.
[[nodiscard]] const AgentSettingSpec* find_agent_setting(std::string_view key);

}  // namespace tv
