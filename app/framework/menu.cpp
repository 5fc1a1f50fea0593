/*
 * Builds menu items as plain values and reduces a submenu's list to what is to be shown. The
 * builders for standard items all go through `predefined_item`, which takes label and accelerator
 * from the two lookup tables; action items get theirs from the caller and can fail on the
 * accelerator text. `visible_items` works on the finished items and leaves its input untouched. No
 * state is shared between calls.
 */
#include "app/framework/menu.h"

#include <gdk/gdkkeysyms.h>

namespace tvfw {

// Without an accelerator this cannot fail; with one, the parser's error is passed on unchanged and
// the half-built item is dropped.
Result<MenuItem> action_item(std::string id, std::string label, bool enabled,
                             std::optional<std::string_view> accelerator) {
  MenuItem item;
  item.kind = MenuItem::Kind::Action;
  item.id = std::move(id);
  item.label = std::move(label);
  item.enabled = enabled;
  if (accelerator) {
    auto parsed = parse_accelerator(*accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    item.accelerator = *parsed;
  }
  return item;
}

MenuItem predefined_item(Predefined which, std::optional<std::string> label) {
  MenuItem item;
  item.kind = MenuItem::Kind::Predefined;
  item.predefined = which;
  // Only a missing label falls back to the English one; an empty string that was passed in is kept
  // as it is.
  item.label = label ? std::move(*label) : std::string(predefined_label(which));
  item.accelerator = predefined_accelerator(which);
  return item;
}

MenuItem separator_item() {
  return predefined_item(Predefined::Separator);
}

MenuItem about_item(std::optional<std::string> label, AboutInfo about) {
  MenuItem item = predefined_item(Predefined::About, std::move(label));
  item.about = std::move(about);
  return item;
}

// The views point to string literals, so they stay valid for the whole run.
std::string_view predefined_label(Predefined which) {
  switch (which) {
    case Predefined::Separator: return "";
    case Predefined::About: return "About";
    case Predefined::Services: return "Services";
    case Predefined::Hide: return "Hide";
    case Predefined::HideOthers: return "Hide Others";
    case Predefined::ShowAll: return "Show All";
    case Predefined::Quit: return "Quit";
    case Predefined::CloseWindow: return "Close Window";
    case Predefined::Undo: return "Undo";
    case Predefined::Redo: return "Redo";
    case Predefined::Cut: return "Cut";
    case Predefined::Copy: return "Copy";
    case Predefined::Paste: return "Paste";
    case Predefined::SelectAll: return "Select All";
    case Predefined::Minimize: return "Minimize";
    case Predefined::Zoom: return "Zoom";
    case Predefined::Fullscreen: return "Toggle Full Screen";
  }
  // Reached only by a value outside the enumeration; with no `default` above, compilers can warn
  // when a new enumerator has no label.
  return "";
}

std::optional<Accelerator> predefined_accelerator(Predefined which) {
  switch (which) {
    case Predefined::Quit: return Accelerator{GDK_KEY_q, ModCtrl};
    case Predefined::CloseWindow: return Accelerator{GDK_KEY_w, ModCtrl};
    case Predefined::Undo: return Accelerator{GDK_KEY_z, ModCtrl};
    // The key stays the lower-case `z` and Shift is given as a modifier, the same form
    // `parse_accelerator` yields for "Cmd+Shift+S".
    case Predefined::Redo: return Accelerator{GDK_KEY_z, ModCtrl | ModShift};
    case Predefined::Cut: return Accelerator{GDK_KEY_x, ModCtrl};
    case Predefined::Copy: return Accelerator{GDK_KEY_c, ModCtrl};
    case Predefined::Paste: return Accelerator{GDK_KEY_v, ModCtrl};
    case Predefined::SelectAll: return Accelerator{GDK_KEY_a, ModCtrl};
    case Predefined::Fullscreen: return Accelerator{GDK_KEY_F11, 0};
    default: return std::nullopt;
  }
}

bool predefined_supported(Predefined which) {
  switch (which) {
    case Predefined::Services:
    case Predefined::Hide:
    case Predefined::HideOthers:
    case Predefined::ShowAll: return false;
    // A newly added enumerator counts as supported unless it is listed above.
    default: return true;
  }
}

std::vector<MenuItem> visible_items(const std::vector<MenuItem>& items) {
  std::vector<MenuItem> shown;
  auto is_separator = [](const MenuItem& item) {
    return item.kind == MenuItem::Kind::Predefined && item.predefined == Predefined::Separator;
  };
  for (const MenuItem& item : items) {
    // Unsupported items have to go before separators are judged, since dropping one can bring two
    // separators together: About, separator, Services, separator, Quit becomes About, separator,
    // Quit.
    if (item.kind == MenuItem::Kind::Predefined && !predefined_supported(item.predefined)) continue;
    // Looking at `shown` rather than `items` covers both a leading separator and a repeated one.
    if (is_separator(item) && (shown.empty() || is_separator(shown.back()))) continue;
    shown.push_back(item);
  }
  // One removal is enough, because the loop never lets two separators follow each other.
  if (!shown.empty() && is_separator(shown.back())) shown.pop_back();
  return shown;
}

}  // namespace tvfw
