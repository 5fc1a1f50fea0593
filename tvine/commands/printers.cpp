/*
 * Turns the JSON answers of the app into the text a command prints. Lookups treat an absent
 * member, or a parent that is no object, as a missing value, so an incomplete answer gives blanks,
 * defaults or left-out rows instead of an error. Listings collect their lines first and join them,
 * with one line feed added at the end. Tabs are described by one shared formatter, so the tab
 * list, the panes and the replies about a single tab look alike. The settings printer instead
 * appends section after section to one string and trims its end.
 */
#include "tvine/commands/printers.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "core/agents/agent_tables.h"

namespace tv::cli {

namespace {

// The pointer leads into `object`, so it is good only while that object lives and stays unchanged.
// Null means the member is absent; a member holding JSON null gives a pointer to that null, so a
// caller for whom both mean "nothing" has to test both.
const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Only a JSON true counts: 1, "true" and a missing member all give false.
bool is_true(const Json& object, std::string_view name) {
  const Json* value = member(object, name);
  return value && value->is_boolean() && value->get<bool>();
}

// Whole doubles as whole numbers, as a script reading the answer wrote them (3, not 3.0).
std::string number_text(const Json& value) {
  // fmt writes the shortest digits that read back as the same double, so 720.0 gives 720 where
  // dump would keep the ".0".
  if (value.is_number_float()) return fmt::format("{}", value.get<double>());
  return value.dump();
}

// The separator goes between elements only. An empty list gives "", so a listing of nothing prints
// as a lone line feed.
std::string joined(const std::vector<std::string>& lines, std::string_view between) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += between;
    text += lines[i];
  }
  return text;
}

std::string texts_of(const Json& array) {
  std::vector<std::string> texts;
  for (const auto& element : array) texts.push_back(value_text(&element));
  return joined(texts, ", ");
}

std::string on_off(bool on) { return on ? "on" : "off"; }

std::string place_text(const Json* place) {
  // Stands in for a missing place: on JSON null both lookups find nothing, and the place prints as
  // a bare ":".
  static const Json none;
  const Json& object = place ? *place : none;
  return fmt::format("{}:{}", member_text(object, "line"), member_text(object, "column"));
}

}  // namespace

std::string value_text(const Json* value) {
  if (!value || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return number_text(*value);
  return value->dump();
}

std::string member_text(const Json& object, std::string_view name) { return value_text(member(object, name)); }

std::string json_output(const Json& answer, const std::optional<Json>& focused_tab) {
  if (!answer.is_object() || !focused_tab) return answer.dump() + "\n";
  Json copy = answer;
  // Erased first so that the new member lands at the end; assigning to a key that is already there
  // would leave it in its old position.
  copy.erase("focusedTab");
  copy["focusedTab"] = *focused_tab;
  return copy.dump() + "\n";
}

std::string tab_line(const Json& tab) {
  std::string line = member_text(tab, "tabId") + "  " + member_text(tab, "title");
  // Tests the JSON value and not its text: null and missing print no brackets, while an empty
  // string would print "[]".
  if (const Json* mode = member(tab, "mode"); mode && !mode->is_null()) line += "  [" + value_text(mode) + "]";
  if (is_true(tab, "tooLarge")) line += " (too large for table)";
  if (is_true(tab, "dirty")) line += " (unsaved)";
  if (is_true(tab, "deletedOnDisk")) line += " (deleted on disk)";
  // Null, missing and empty paths all become "" here, so such a tab ends without trailing spaces.
  if (const auto path = member_text(tab, "path"); !path.empty()) line += "  " + path;
  return line;
}

std::string opened_text(const Json& answer) {
  std::vector<std::string> lines;
  if (const Json* tabs = member(answer, "tabs"); tabs && tabs->is_array()) {
    for (const auto& tab : *tabs) lines.push_back("opened " + tab_line(tab));
  }
  return joined(lines, "\n") + "\n";
}

std::string tab_answer_text(std::string_view word, const Json& answer) {
  const Json* tab = member(answer, "tab");
  // `Json()` is JSON null, so an answer without a `tab` still prints the word, followed by blanks.
  return fmt::format("{} {}\n", word, tab_line(tab ? *tab : Json()));
}

std::string mode_text(const Json& answer) {
  std::string text = tab_answer_text("mode", answer);
  if (const Json* tab = member(answer, "tab"); tab && is_true(*tab, "tooLarge")) {
    text += "The file is too large for the table view. It shows as plain text.\n";
  }
  return text;
}

std::string tabs_text(const Json& answer) {
  const std::string active = member_text(answer, "activeTabId");
  std::vector<std::string> lines;
  if (const Json* tabs = member(answer, "tabs"); tabs && tabs->is_array()) {
    // The star comes from the `activeTabId` of the answer, not from the `active` flag a tab may
    // carry. Other rows get two spaces, to keep the ids in one column.
    for (const auto& tab : *tabs) lines.push_back((member_text(tab, "tabId") == active ? "* " : "  ") + tab_line(tab));
  }
  return joined(lines, "\n") + "\n";
}

// Joins two lists: a pane carries only tab ids, while the tabs themselves stand once at the top of
// the answer. Each id is looked up in turn, so rows follow the order of the pane, and an id that
// matches no tab prints nothing.
std::string panes_text(const Json& answer) {
  const std::string active = member_text(answer, "activeTabId");
  const Json* tabs = member(answer, "tabs");
  std::vector<std::string> lines;
  if (const Json* panes = member(answer, "panes"); panes && panes->is_array()) {
    for (const auto& pane : *panes) {
      lines.push_back(member_text(pane, "position") + (is_true(pane, "active") ? " (active pane)" : ""));
      const Json* ids = member(pane, "tabIds");
      // The heading row is already in `lines`, so a pane without usable ids still shows.
      if (!ids || !ids->is_array() || !tabs || !tabs->is_array()) continue;
      const std::string showing = member_text(pane, "showingTabId");
      for (const auto& id : *ids) {
        for (const auto& tab : *tabs) {
          const Json* tab_id = member(tab, "tabId");
          if (!tab_id || *tab_id != id) continue;
          std::string line = "  ";
          // The star marks the one active tab of the whole answer, "(showing)" the tab this pane
          // displays. With two panes, the tab shown in the inactive one has the second mark
          // without the first.
          line += value_text(tab_id) == active ? "* " : "  ";
          line += tab_line(tab);
          if (value_text(&id) == showing) line += "  (showing)";
          lines.push_back(std::move(line));
          // The first match ends the search, so each listed id gives at most one row.
          break;
        }
      }
    }
  }
  if (is_true(answer, "collapsed")) lines.emplace_back("The window is narrow: only the active pane shows now.");
  return joined(lines, "\n") + "\n";
}

std::string read_text(const Json& answer) {
  const Json* text = member(answer, "text");
  return text ? value_text(text) : "";
}

std::string outline_text(const Json& answer) {
  const Json* headings = member(answer, "headings");
  if (!headings || !headings->is_array() || headings->empty()) return "(no headings)\n";
  std::vector<std::string> lines;
  for (const auto& heading : *headings) {
    // One mark is the fallback for a level that is missing, no number or not whole: 1.5 prints
    // "#". A whole level prints that many marks, at most 64, and 0 or less prints none.
    std::size_t marks = 1;
    if (const Json* level = member(heading, "level"); level && level->is_number()) {
      const double value = level->get<double>();
      // Sign and cap are settled on the double before the cast, because converting a negative or
      // far too large double to an unsigned type is undefined. Infinity equals its own floor,
      // hence the separate finite test.
      if (value == std::floor(value) && std::isfinite(value)) marks = value > 0 ? static_cast<std::size_t>(std::min(value, 64.0)) : 0;
    }
    // Line numbers are right-aligned in five columns; a longer one such as 123456 is printed whole
    // and pushes its row to the right.
    lines.push_back(fmt::format("{:>5}  {} {}", member_text(heading, "line"), std::string(marks, '#'),
                                member_text(heading, "text")));
  }
  return joined(lines, "\n") + "\n";
}

std::string selection_text(const Json& answer) {
  std::string text = fmt::format("anchor {}  head {}", place_text(member(answer, "anchor")), place_text(member(answer, "head")));
  // A selection of no characters has empty text, which would otherwise add a blank line.
  if (const Json* selected = member(answer, "text"); selected && selected->is_string() && !selected->get<std::string>().empty()) {
    text += "\n" + selected->get<std::string>();
  }
  return text + "\n";
}

std::string selected_text(std::span<const std::string> place_words) {
  // "3" and "5:2" give "selected 3 to 5:2"; a single word prints without "to".
  return "selected " + joined(std::vector<std::string>(place_words.begin(), place_words.end()), " to ") + "\n";
}

std::string scrolled_text(const Json& answer) { return fmt::format("scrolled to line {}\n", member_text(answer, "line")); }
std::string replaced_text(const Json& answer) { return fmt::format("replaced {}\n", member_text(answer, "replacements")); }
std::string inserted_text(std::string_view text) { return fmt::format("inserted {} characters\n", utf16_length(text)); }
std::string set_text_text(std::string_view tab_id, std::string_view text) {
  return fmt::format("set the text of {} ({} characters)\n", tab_id, utf16_length(text));
}
std::string zoom_text(const Json& settings) { return fmt::format("zoom {} %\n", zoom_percent(settings)); }
std::string theme_text(const Json& answer) {
  return fmt::format("theme {} {}\n", member_text(answer, "mode"), member_text(answer, "name"));
}
std::string width_text(const Json& answer) {
  const Json* width = member(answer, "width");
  return fmt::format("width {}\n", !width || width->is_null() ? std::string("full") : value_text(width));
}

long long zoom_percent(const Json& settings) {
  const Json* zoom = member(settings, "zoom");
  if (!zoom || !zoom->is_number()) return 100;
  const double percent = std::round(zoom->get<double>() * 100);
  // Keeps the cast in range, as long long ends near 9.2e18 and converting a larger double is
  // undefined. A zoom of 1e14 makes 1e16 percent and so prints as 100.
  if (!std::isfinite(percent) || std::abs(percent) > 1e15) return 100;
  return static_cast<long long>(percent);
}

// Counts without decoding. Each byte that is no continuation byte (10xxxxxx) starts a character
// and adds one unit; a lead byte from F0 up starts a four-byte character, which needs a second
// unit for its surrogate pair. For F0 9F 98 80 followed by "a" that is 2 + 1 = 3. The result holds
// for valid UTF-8 only.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

std::string settings_text(const Json& settings) {
  std::string text;
  // Labels are padded to 14 columns. The longest one used, formatToolbar, has 13 characters; a
  // label of 14 or more would touch its value.
  auto line = [&text](std::string_view label, std::string_view value) { text += fmt::format("{:<14}{}\n", label, value); };
  line("mode", member_text(settings, "mode"));
  line("theme", member_text(settings, "name"));
  line("zoom", fmt::format("{} %", zoom_percent(settings)));

  const Json* spell = member(settings, "spellcheck");
  // Prints off without a `spellcheck` object or without `enabled`. The languages follow in either
  // case, so a list that is set stays visible while checking is off.
  std::string spell_value = on_off(spell && is_true(*spell, "enabled"));
  if (const Json* languages = spell ? member(*spell, "languages") : nullptr; languages && languages->is_array()) {
    spell_value += "  " + texts_of(*languages);
  }
  line("spellcheck", spell_value);
  if (const Json* words = spell ? member(*spell, "words") : nullptr; words && words->is_array() && !words->empty()) {
    line("words", texts_of(*words));
  }
  const Json* logo = member(settings, "showLogo");
  // On unless the answer says false, the reverse of `is_true`. The flags below have no such
  // default: without a boolean their row is left out.
  line("showLogo", on_off(!(logo && logo->is_boolean() && !logo->get<bool>())));
  for (const std::string_view flag : {"formatToolbar", "lineNumbers", "wordCount", "renderHtml", "whatsNew"}) {
    if (const Json* value = member(settings, flag); value && value->is_boolean()) line(flag, on_off(value->get<bool>()));
  }
  const Json* width = member(settings, "contentWidth");
  line("contentWidth", !width || width->is_null() ? std::string("full") : value_text(width) + " px");
  if (const Json* flash = member(settings, "flashSeconds"); flash && flash->is_number()) {
    // Zero reads as off, the counterpart of `parse_setting_assignment`, which turns "off" for this
    // key into 0.
    line("flashSeconds", flash->get<double>() == 0 ? std::string("off") : fmt::format("{} s", flash->get<double>()));
  }
  if (const Json* colors = member(settings, "colors"); colors && colors->is_object()) {
    for (const auto& [name, value] : colors->items()) {
      // A null color prints as "theme" and, further down, a null key as "(none)"; `value_text`
      // would leave both blank.
      text += fmt::format("color {:<8} {}\n", name, value.is_null() ? std::string("theme") : value_text(&value));
    }
  }
  if (const Json* sheet = member(settings, "newSheet"); sheet && sheet->is_object()) {
    auto string_text = [&](std::string_view name) {
      const Json* value = member(*sheet, name);
      return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    line("newSheet", string_text("location") + "  " + string_text("folder"));
  }
  if (const Json* keymap = member(settings, "keymap"); keymap && keymap->is_object()) {
    for (const auto& [name, chord] : keymap->items()) {
      text += fmt::format("key {:<16} {}\n", name, chord.is_null() ? std::string("(none)") : value_text(&chord));
    }
  }
  if (const Json* permissions = member(settings, "agentPermissions"); permissions && permissions->is_object()) {
    std::vector<std::string> off;
    // Walks the table and not the answer, so the commands come in table order, and a key the table
    // doesn't know is passed over. Only an explicit false is listed; a missing permission is not.
    for (const auto& permission : agent_permission_table) {
      const Json* value = member(*permissions, permission.key);
      if (value && value->is_boolean() && !value->get<bool>()) off.emplace_back(permission.command);
    }
    line("agents off", off.empty() ? std::string("(none)") : joined(off, ", "));
  }
  // Removes the padding that a last label leaves behind when its value is empty, along with the
  // line feed, which is then put back once. Rows before the last keep their padding.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' || text.back() == '\r')) {
    text.pop_back();
  }
  return text + "\n";
}

}  // namespace tv::cli
