#pragma once
// The native menu bar: six menus whose items run the keymap's actions and show the user's chords,
// built on the thread "tessaravine-menu-bar" at start and again after every change of the
// interface language or the keymap; and the settings dialog's request about an entry in the
// desktop's applications menu.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/framework/app.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/settings/keymap.h"

namespace tv::app {

// The accelerator text of a chord: each modifier as "Ctrl", "Cmd", "Alt" or "Shift" (anything
// else counts as Shift), then the key, joined with "+" in the chord's order ("cmd+shift+s" gives
// "Cmd+Shift+S", "ctrl+plus" gives "Ctrl+Equal"). None for a key that has no accelerator name.
[[nodiscard]] std::optional<std::string> chord_accelerator(std::string_view chord);

// What one build reads and collects: the keymap copy it was given, and one warning per item
// whose accelerator could not be used.
struct MenuBuild {
  const Keymap& keymap;
  std::vector<std::string>& warnings;
};

// An item running the action `action_id` ("action:" and the id) with the action's chord. An item
// whose accelerator cannot be used is made again without one, and the failure is collected.
[[nodiscard]] tvfw::Result<tvfw::MenuItem> action_menu_item(MenuBuild& build, std::string_view action_id,
                                                            std::string label);
// The items "Heading 1" to "Heading 6".
[[nodiscard]] tvfw::Result<std::vector<tvfw::MenuItem>> heading_menu_items(MenuBuild& build);
// "Quit Tessaravine" with the fixed key CmdOrCtrl+Q.
[[nodiscard]] tvfw::Result<tvfw::MenuItem> quit_menu_item();

// The six menus with their labels in the current interface language; the first item that
// cannot be made at all ends the build with its error.
[[nodiscard]] tvfw::Result<tvfw::MenuBar> build_menu_bar(const Keymap& keymap, std::vector<std::string>& warnings);

// Builds bars in the order they were asked for and lets only a newer one replace the bar shown:
// two rebuilds started close together run on two threads, and the one asked for first may
// finish last.
class MenuBarGenerations {
 public:
  // The number of a new build, higher than every number before it. Any thread.
  [[nodiscard]] std::uint64_t next();
  // Whether the build `generation` is newer than the bar shown, and the note that it is shown.
  // Both are called where the bars are set (the main thread), so the check and the change are
  // one step.
  [[nodiscard]] bool newer_than_shown(std::uint64_t generation) const;
  void mark_shown(std::uint64_t generation);

 private:
  std::atomic<std::uint64_t> requested_{0};
  std::uint64_t shown_ = 0;
};

// The numbering of the process's bars.
[[nodiscard]] MenuBarGenerations& menu_bar_generations();

// Builds the bar of `generation` and sets it unless a newer one is shown already; logs what went
// wrong under "tessaravine_lib::menu_bar".
void rebuild_menu_bar(const tvfw::AppHandle& app, const Keymap& keymap, std::uint64_t generation);

// The body of "tessaravine-menu-bar".
void menu_bar_thread(const tvfw::AppHandle& app, const Keymap& keymap, std::uint64_t generation);

// Copies the keymap and starts "tessaravine-menu-bar" with the next build number. Returns at
// once; a thread that cannot start is logged and the bar shown stays.
void spawn_menu_bar_rebuild(const tvfw::AppHandle& app, const Keymap& keymap);

// The settings dialog's request about the applications-menu entry ("status", "add", "remove").
// The entry is made for the desktop by the installed package, so this program offers none.
[[nodiscard]] std::expected<Json, ControlError> app_menu_action(std::string_view action);

}  // namespace tv::app
