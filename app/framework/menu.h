#pragma once
// The native menu bar, described as values: the application builds the description on any
// thread; the framework makes the native menus from it on the main thread.

#include <optional>
#include <string>
#include <vector>

#include "app/framework/accelerator.h"
#include "app/framework/result.h"

namespace tvfw {

// Standard items whose behaviour the framework supplies. Items of other platforms (the
// services menu, hiding the application) are accepted and left out of the bar on Linux.
enum class Predefined {
  Separator,
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Zoom,        // toggles maximized
  Fullscreen,  // toggles full screen
};

struct AboutInfo {
  std::string name;
  std::string version;
};

struct MenuItem {
  enum class Kind { Action, Predefined };
  Kind kind = Kind::Action;
  std::string id;  // the menu event's id (action items)
  std::string label;
  bool enabled = true;
  std::optional<Accelerator> accelerator;
  Predefined predefined = Predefined::Separator;
  std::optional<AboutInfo> about;
};

// An item that raises a menu event with `id`. Fails when the accelerator cannot be used.
[[nodiscard]] Result<MenuItem> action_item(std::string id, std::string label, bool enabled,
                                           std::optional<std::string_view> accelerator);
// A standard item; `label` replaces the framework's English label.
[[nodiscard]] MenuItem predefined_item(Predefined which, std::optional<std::string> label = std::nullopt);
[[nodiscard]] MenuItem separator_item();
[[nodiscard]] MenuItem about_item(std::optional<std::string> label, AboutInfo about);

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
  bool window_menu = false;  // the system's window list goes here where the platform has one
};

struct MenuBar {
  std::vector<Submenu> menus;
};

// The English label and display accelerator of a standard item.
[[nodiscard]] std::string_view predefined_label(Predefined which);
[[nodiscard]] std::optional<Accelerator> predefined_accelerator(Predefined which);
// Whether the item exists on this platform.
[[nodiscard]] bool predefined_supported(Predefined which);

// The items of a submenu as they are shown: unsupported standard items left out, and no
// separator at either end or next to another.
[[nodiscard]] std::vector<MenuItem> visible_items(const std::vector<MenuItem>& items);

}  // namespace tvfw
