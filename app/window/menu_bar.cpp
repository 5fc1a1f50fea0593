/*
 * Builds the native menu bar from a copy of the keymap and puts it in place. A rebuild takes its
 * number on the caller's thread; a thread of its own then makes the items, arranges them into six
 * menus and hands the bar to the main thread, which sets it only if its number is higher than that
 * of the bar shown. An item whose accelerator the framework refuses is kept without one, and the
 * reasons are gathered in a list that is logged at the end. Requests about the applications-menu
 * entry are answered apart from all this.
 */
#include "app/window/menu_bar.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <utility>

#include "app/start/version.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::menu_bar";
constexpr std::string_view product_name = "Tessaravine";

// Accelerator names of the keys that are neither a letter, a digit nor a function key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> named_keys{{
    {"plus", "Equal"},
    {"minus", "Minus"},
    {"comma", "Comma"},
    {"period", "Period"},
    {".", "Period"},
    {"slash", "Slash"},
    {"/", "Slash"},
    {"semicolon", "Semicolon"},
    {";", "Semicolon"},
    {"quote", "Quote"},
    {"'", "Quote"},
    {"backquote", "Backquote"},
    {"`", "Backquote"},
    {"bracketleft", "BracketLeft"},
    {"[", "BracketLeft"},
    {"bracketright", "BracketRight"},
    {"]", "BracketRight"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"arrowleft", "ArrowLeft"},
    {"arrowright", "ArrowRight"},
    {"arrowup", "ArrowUp"},
    {"arrowdown", "ArrowDown"},
    {"enter", "Enter"},
    {"escape", "Escape"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
}};

// Tries a single letter or digit, then a function key, then the table. "s" gives "S" and "f5"
// gives "F5"; a single sign such as "." falls outside the three ranges and is found in the table
// under its own character.
std::optional<std::string> accelerator_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key.front();
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if (c >= 'A' && c <= 'Z') return std::string(1, c);
    if (c >= '0' && c <= '9') return std::string(1, c);
  }
  if (is_function_key(key)) return "F" + std::string(key.substr(1));
  for (const auto& [name, accelerator] : named_keys) {
    if (key == name) return std::string(accelerator);
  }
  return std::nullopt;
}

// The comparison is case-sensitive and the last line catches the rest, so "Ctrl" with a capital
// would come out as "Shift", just as "shift" itself does.
std::string_view accelerator_modifier(std::string_view modifier) {
  if (modifier == "ctrl") return "Ctrl";
  if (modifier == "cmd") return "Cmd";
  if (modifier == "alt") return "Alt";
  return "Shift";
}

std::string translated(std::string_view key) {
  return translate(key);
}

// Without a label key the item is made without a translated label, which is how Services, Hide,
// Hide Others and Show All are made below.
tvfw::MenuItem predefined(tvfw::Predefined which, std::optional<std::string_view> label_key = std::nullopt) {
  if (!label_key) return tvfw::predefined_item(which);
  return tvfw::predefined_item(which, translated(*label_key));
}

// The action items in the order they are made (so the warnings follow it), with their labels.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> action_items_before_headings{{
    {"settings", "native.menu_bar.settings"},
    {"newTab", "native.menu_bar.new_tab"},
    {"openFiles", "native.menu_bar.open"},
    {"save", "native.menu_bar.save"},
    {"saveAs", "native.menu_bar.save_as"},
    {"reopenClosedTab", "native.menu_bar.reopen_closed_tab"},
    {"closeTab", "native.menu_bar.close_tab"},
    {"find", "native.menu_bar.find"},
    {"pastePlainText", "ui.editmenu.paste_plain_text"},
    {"findReplace", "native.menu_bar.find_and_replace"},
    {"zoomIn", "native.menu_bar.zoom_in"},
    {"zoomOut", "native.menu_bar.zoom_out"},
    {"zoomReset", "native.menu_bar.actual_size"},
    {"widthNarrower", "native.menu_bar.narrower_text_column"},
    {"widthWider", "native.menu_bar.wider_text_column"},
    {"widthFull", "native.menu_bar.full_width_text_column"},
    {"toggleLineNumbers", "settings.model.show_or_hide_line_numbers"},
    {"toggleWordCount", "settings.model.show_or_hide_the_word"},
    {"nextTab", "native.menu_bar.next_tab"},
    {"previousTab", "native.menu_bar.previous_tab"},
    {"bold", "native.menu_bar.bold"},
    {"italic", "native.menu_bar.italic"},
    {"strikethrough", "native.menu_bar.strikethrough"},
    {"highlight", "native.menu_bar.highlight"},
    {"inlineCode", "native.menu_bar.inline_code"},
    {"link", "native.menu_bar.link"},
}};

// Made after the headings, so that their warnings follow those of the headings. An id must stand
// only once in the two lists together: emplace in build_menu_bar keeps the first item of an id and
// drops a later one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> action_items_after_headings{{
    {"normalText", "native.menu_bar.normal_text"},
    {"bulletList", "native.menu_bar.bullet_list"},
    {"numberedList", "native.menu_bar.numbered_list"},
    {"taskList", "native.menu_bar.task_list"},
    {"quote", "native.menu_bar.quote"},
}};

constexpr int heading_count = 6;

// Level 3 gives the item id "action:heading3" and, in English, the label "Heading 3".
tvfw::Result<tvfw::MenuItem> heading_menu_item(MenuBuild& build, int level) {
  const std::string level_text = std::to_string(level);
  return action_menu_item(build, fmt::format("heading{}", level),
                          translate_with("native.menu_bar.heading_x", {{"n", level_text}}));
}

}  // namespace

// Splits at every "+", so there is at least one part and the last one is the key. "cmd+shift+s"
// gives cmd, shift and s; "ctrl+" gives ctrl and an empty key, which has no accelerator name. The
// plus key therefore has to be written "plus" in a chord.
std::optional<std::string> chord_accelerator(std::string_view chord) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto plus = chord.find('+', start);
    if (plus == std::string_view::npos) {
      parts.push_back(chord.substr(start));
      break;
    }
    parts.push_back(chord.substr(start, plus - start));
    start = plus + 1;
  }
  const auto key = accelerator_key(parts.back());
  if (!key) return std::nullopt;
  std::string text;
  // Stops before the last part, which is the key; a chord of one part, such as "f5", gets no
  // modifier and no "+".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    text += accelerator_modifier(parts[i]);
    text += '+';
  }
  text += *key;
  return text;
}

tvfw::Result<tvfw::MenuItem> action_menu_item(MenuBuild& build, std::string_view action_id, std::string label) {
  const auto chord = chord_of(build.keymap, action_id);
  // An action without a chord and a chord whose key has no accelerator name both end here as none,
  // without a warning. Only a text that was made and then refused by the framework is collected
  // below.
  const auto accelerator = chord ? chord_accelerator(*chord) : std::nullopt;
  std::string id = fmt::format("action:{}", action_id);
  // The id and the label are not moved here, because the second try needs them again. If that one
  // fails too, its error goes to the caller and ends the build.
  auto item = tvfw::action_item(id, label, true, accelerator);
  if (item) return item;
  build.warnings.push_back(fmt::format("{}: {} ({})", action_id, accelerator.value_or(""), item.error()));
  return tvfw::action_item(std::move(id), std::move(label), true, std::nullopt);
}

tvfw::Result<std::vector<tvfw::MenuItem>> heading_menu_items(MenuBuild& build) {
  std::vector<tvfw::MenuItem> items;
  for (int level = 1; level <= heading_count; ++level) {
    auto item = heading_menu_item(build, level);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

tvfw::Result<tvfw::MenuItem> quit_menu_item() {
  return tvfw::action_item("quit", translated("native.menu_bar.quit_tessaravine"), true, "CmdOrCtrl+Q");
}

tvfw::Result<tvfw::MenuBar> build_menu_bar(const Keymap& keymap, std::vector<std::string>& warnings) {
  MenuBuild build{keymap, warnings};
  // The keys are views of the string literals in the two lists, so they stay valid for as long as
  // the map.
  std::map<std::string_view, tvfw::MenuItem> made;
  for (const auto& [id, label] : action_items_before_headings) {
    auto item = action_menu_item(build, id, translated(label));
    if (!item) return std::unexpected(item.error());
    made.emplace(id, std::move(*item));
  }
  auto headings = heading_menu_items(build);
  if (!headings) return std::unexpected(headings.error());
  for (const auto& [id, label] : action_items_after_headings) {
    auto item = action_menu_item(build, id, translated(label));
    if (!item) return std::unexpected(item.error());
    made.emplace(id, std::move(*item));
  }
  auto quit = quit_menu_item();
  if (!quit) return std::unexpected(quit.error());

  // Hands out a copy, so the map stays complete. at() throws for an id that is in neither list: a
  // new action has to be added to a list before a menu can name it, and being in a list does not
  // yet put it in a menu.
  const auto action = [&made](std::string_view id) { return made.at(id); };
  const auto separator = tvfw::separator_item();
  using tvfw::Predefined;

  // This title is the product name in every language; the other five are translated.
  tvfw::Submenu application{std::string(product_name), {}, false};
  application.items = {
      tvfw::about_item(translated("native.menu_bar.about_tessaravine"),
                       tvfw::AboutInfo{std::string(product_name), std::string(app_version_text())}),
      separator,
      action("settings"),
      separator,
      predefined(Predefined::Services),
      separator,
      predefined(Predefined::Hide),
      predefined(Predefined::HideOthers),
      predefined(Predefined::ShowAll),
      separator,
      std::move(*quit),
  };

  tvfw::Submenu file{translated("native.menu_bar.file"), {}, false};
  file.items = {action("newTab"), action("openFiles"),       separator,         action("save"), action("saveAs"),
                separator,        action("reopenClosedTab"), action("closeTab")};

  tvfw::Submenu edit{translated("native.menu_bar.edit"), {}, false};
  edit.items = {
      predefined(Predefined::Undo, "native.menu_bar.undo"),
      predefined(Predefined::Redo, "native.menu_bar.redo"),
      separator,
      predefined(Predefined::Cut, "native.menu_bar.cut"),
      predefined(Predefined::Copy, "native.menu_bar.copy"),
      predefined(Predefined::Paste, "native.menu_bar.paste"),
      action("pastePlainText"),
      predefined(Predefined::SelectAll, "native.menu_bar.select_all"),
      separator,
      action("find"),
      action("findReplace"),
  };

  tvfw::Submenu format{translated("native.menu_bar.format"), {}, false};
  format.items = {action("bold"), action("italic"), action("strikethrough"), action("highlight"), action("inlineCode"),
                  action("link"), separator};
  // The headings are placed by moving them out of their vector, which is not read again.
  for (auto& heading : *headings) format.items.push_back(std::move(heading));
  format.items.insert(format.items.end(), {action("normalText"), separator, action("bulletList"),
                                           action("numberedList"), action("taskList"), action("quote")});

  tvfw::Submenu view{translated("native.menu_bar.view"), {}, false};
  view.items = {action("zoomIn"),
                action("zoomOut"),
                action("zoomReset"),
                separator,
                action("widthNarrower"),
                action("widthWider"),
                action("widthFull"),
                separator,
                action("toggleLineNumbers"),
                action("toggleWordCount"),
                separator,
                predefined(Predefined::Fullscreen, "native.menu_bar.full_screen")};

  // The only menu whose last value, window_menu, is true.
  tvfw::Submenu window{translated("native.menu_bar.window"), {}, true};
  window.items = {predefined(Predefined::Minimize, "native.menu_bar.minimize"),
                  predefined(Predefined::Zoom, "native.menu_bar.zoom"), separator, action("nextTab"),
                  action("previousTab")};

  tvfw::MenuBar bar;
  bar.menus = {std::move(application), std::move(file), std::move(edit),
               std::move(format),      std::move(view), std::move(window)};
  return bar;
}

std::uint64_t MenuBarGenerations::next() {
  // fetch_add returns the value before the addition, so the first build gets 1, which is above the
  // initial 0 of shown_. Relaxed order is enough, as the counter guards no other data.
  return requested_.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool MenuBarGenerations::newer_than_shown(std::uint64_t generation) const {
  // With 2 shown, build 1 and a second try of 2 are refused, and 3 is accepted.
  return generation > shown_;
}

void MenuBarGenerations::mark_shown(std::uint64_t generation) {
  shown_ = generation;
}

MenuBarGenerations& menu_bar_generations() {
  // One bar per process; its builds are numbered here.
  static MenuBarGenerations generations;
  return generations;
}

void rebuild_menu_bar(const tvfw::AppHandle& app, const Keymap& keymap, std::uint64_t generation) {
  std::vector<std::string> warnings;
  auto bar = build_menu_bar(keymap, warnings);
  if (!bar) {
    log::warn(log_target, "Cannot build the menu bar: {}", bar.error());
  } else {
    // The lambda works on this function's locals by reference and moves the bar out, and its
    // result is read right after, so the call has to wait until the main thread is done.
    auto shown = app.run_on_main_sync<tvfw::Result<void>>([&]() -> tvfw::Result<void> {
      auto& generations = menu_bar_generations();
      // A build asked for later is shown already: this one is out of date.
      if (!generations.newer_than_shown(generation)) return {};
      auto set = app.set_menu_bar(std::move(*bar));
      // The number is noted only after the bar is set. If 5 fails while 3 is shown, a late 4 can
      // still take its place.
      if (set) generations.mark_shown(generation);
      return set;
    });
    if (!shown) log::warn(log_target, "Cannot show the menu bar: {}", shown.error());
  }
  // Outside both branches, so the warnings are logged even when the build failed or its bar was
  // out of date.
  for (const auto& warning : warnings) log::warn(log_target, "Menu item without a key: {}", warning);
}

void menu_bar_thread(const tvfw::AppHandle& app, const Keymap& keymap, std::uint64_t generation) {
  rebuild_menu_bar(app, keymap, generation);
}

void spawn_menu_bar_rebuild(const tvfw::AppHandle& app, const Keymap& keymap) {
  // Numbered before the thread starts, so that the numbers follow the order of the calls and not
  // the order in which the threads get to run. If the thread cannot start, its number is merely
  // skipped. The lambda holds copies of the app handle and the keymap, since the caller's may be
  // gone by the time it runs.
  const std::uint64_t generation = menu_bar_generations().next();
  spawn_named_thread("tessaravine-menu-bar", [app, keymap, generation] { menu_bar_thread(app, keymap, generation); });
}

std::expected<Json, ControlError> app_menu_action(std::string_view action) {
  if (action == "status") {
    Json status = Json::object();
    status["available"] = false;
    status["added"] = false;
    // The path is sent as null and not left out, so the answer has the same three fields each
    // time.
    status["path"] = nullptr;
    return status;
  }
  if (action == "add" || action == "remove") {
    return std::unexpected(control_error_from_key("native.app_menu.the_applications_menu_entry_is"));
  }
  // Carries a finished text with the name in it and no translation key, unlike the refusal of
  // "add" and "remove".
  return std::unexpected(control_error(ErrorCode::None, fmt::format("Unknown appMenu action \"{}\".", action)));
}

}  // namespace tv::app
