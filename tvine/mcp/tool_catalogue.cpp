/*
 * Builds the catalogue of tools that the agent server offers: name, title, description, input
 * schema and handler of each. tool_list walks tool_rows and, for each name, joins the schema from
 * schema_of, the text from description_of and the handler from find_tool_handler; tool_definition
 * then turns one such entry into its JSON form. The small functions at the top are building blocks
 * for JSON Schema. Schemas and texts for settings come partly from the settings table, so a change
 * there shows here as well. Nothing is cached: each call of tool_list builds it all again.
 */
#include "tvine/mcp/tool_catalogue.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/agents/agent_tables.h"
#include "core/settings/colors.h"
#include "core/settings/keymap.h"

namespace tv::mcp {

namespace {

// Goes into the schema as the minimum and into the description of width. The handler compares
// against its own constant in tool_calls.cpp, so the two must stay equal.
constexpr int min_content_width = 400;

// Takes any range whose elements convert to std::string explicitly: a span from the settings
// table, the color names or an initializer list. An empty range gives [], not null, which
// `required` depends on.
Json string_list(auto&& words) {
  Json list = Json::array();
  for (const auto& word : words) list.push_back(std::string(word));
  return list;
}

// Without a description the key is left out, not set to null or to an empty text. The other
// builders below do the same.
Json typed(std::string_view type, std::optional<std::string_view> description = std::nullopt) {
  Json schema{{"type", type}};
  if (description) schema["description"] = *description;
  return schema;
}

Json word_schema(const Json& words, std::optional<std::string_view> description) {
  Json schema{{"type", "string"}, {"enum", words}};
  if (description) schema["description"] = *description;
  return schema;
}

Json string_array(std::optional<std::string_view> description) {
  // The double braces around type make an object. With a single pair, {"type", "string"} would
  // become an array of two strings.
  Json schema{{"type", "array"}, {"items", {{"type", "string"}}}};
  if (description) schema["description"] = *description;
  return schema;
}

// A value is valid when it fits at least one of the two schemas. Mostly used with null_schema() to
// let null through beside a real value.
Json either(Json first, Json second, std::optional<std::string_view> description = std::nullopt) {
  Json schema{{"anyOf", Json::array({std::move(first), std::move(second)})}};
  if (description) schema["description"] = *description;
  return schema;
}

Json null_schema() {
  return Json{{"type", "null"}};
}

// An object in which every property is optional, since it sets no `required`, and in which unknown
// names are refused. The description goes in before the properties because Json keeps insertion
// order.
Json object_form(std::optional<std::string_view> description, Json properties) {
  Json schema{{"type", "object"}, {"additionalProperties", false}};
  if (description) schema["description"] = *description;
  schema["properties"] = std::move(properties);
  return schema;
}

// Shared by the contentWidth setting and the set_content_width tool, so both offer the same range:
// 400 or more, or null for the full width.
Json content_width_schema(std::optional<std::string_view> description) {
  return either(Json{{"type", "number"}, {"minimum", min_content_width}}, null_schema(), description);
}

// Gives none when the row has no such field, and the schema then simply lacks a description. A
// misspelled name therefore shows up only as missing text.
std::optional<std::string_view> sub_field_description(const AgentSettingSpec& row, std::string_view name) {
  const auto found = std::ranges::find(row.sub_fields, name, &AgentSettingField::name);
  if (found == row.sub_fields.end()) return std::nullopt;
  return found->description;
}

const AgentSettingSpec& setting_row(std::string_view key) {
  // The rows named here are in the table; a missing one is a programming fault caught by the
  // catalogue's tests.
  return *find_agent_setting(key);
}

// Maps the kind of a setting to the schema of its value, with the words and descriptions taken
// from `row`. A kind that has no case here ends at the empty schema below, and an empty JSON
// schema accepts any value, so a new kind needs its own case.
Json settings_schema(const AgentSettingSpec& row) {
  const auto& desc = row.description;
  switch (row.kind) {
    case AgentSettingKind::Boolean: return typed("boolean", desc);
    case AgentSettingKind::Word: return word_schema(string_list(row.allowed_words), desc);
    case AgentSettingKind::Zoom: {
      Json schema{{"type", "number"}, {"minimum", 0.5}, {"maximum", 2.0}};
      if (desc) schema["description"] = *desc;
      return schema;
    }
    case AgentSettingKind::ContentWidth: return content_width_schema(desc);
    case AgentSettingKind::FlashSeconds: {
      // Listed as an enum because the choices have a gap: a range from 0 to 5 would also let 4
      // through.
      Json schema{{"type", "integer"}, {"enum", Json::array({0, 1, 2, 3, 5})}};
      if (desc) schema["description"] = *desc;
      return schema;
    }
    case AgentSettingKind::Colors: {
      Json properties = Json::object();
      // Each element may hold a color name or null, and null leaves the color to the theme. The
      // property names come from color_elements, so a new element appears here by itself.
      for (const auto element : color_elements) {
        properties[std::string(element)] = either(word_schema(string_list(color_names), std::nullopt), null_schema());
      }
      return object_form(desc, std::move(properties));
    }
    case AgentSettingKind::Spellcheck: {
      Json properties = Json::object();
      properties["enabled"] = typed("boolean", sub_field_description(row, "enabled"));
      properties["languages"] = string_array(sub_field_description(row, "languages"));
      properties["words"] = string_array(sub_field_description(row, "words"));
      return object_form(desc, std::move(properties));
    }
    case AgentSettingKind::Keymap: {
      // One property for each known action. The schema says only string or null, null meaning no
      // key; it does not describe how a chord such as "ctrl+w" is written.
      Json properties = Json::object();
      for (const auto& action : keymap_actions)
        properties[std::string(action.id)] = either(typed("string"), null_schema());
      return object_form(desc, std::move(properties));
    }
    case AgentSettingKind::NewSheet: {
      Json properties = Json::object();
      // These three words stand here as literals and do not come from the row's allowed_words, so
      // a new location must be added by hand.
      properties["location"] =
          word_schema(Json::array({"currentFolder", "fixedFolder", "ask"}), sub_field_description(row, "location"));
      properties["folder"] = typed("string", sub_field_description(row, "folder"));
      return object_form(desc, std::move(properties));
    }
  }
  return Json::object();
}

// Used by open_files and set_view_mode. The schema names the three plain words, while the
// handler's parser is more lenient and takes " Table " as well.
Json view_mode_schema() {
  return word_schema(
      Json::array({"markdown", "plain", "table"}),
      "The view mode: markdown (live preview), plain (the text as it is), or table (only .csv and .tsv).");
}

// Agrees with position() in tool_calls.cpp: line is required, column falls back to 1, and both
// count from 1. The handler also accepts numbers written as strings, which the schema does not
// mention.
Json position_schema() {
  Json properties = Json::object();
  properties["line"] = Json{{"type", "integer"}, {"minimum", 1}};
  properties["column"] = Json{{"type", "integer"}, {"minimum", 1}, {"description", "Default: 1."}};
  return Json{{"type", "object"},
              {"description", "A position in the text. Line and column count from 1."},
              {"properties", std::move(properties)},
              {"required", Json::array({"line"})}};
}

// The input schema: the tab properties first for a tool that acts on a tab.
Json schema_with(bool on_tab, Json own, Json required) {
  Json properties = Json::object();
  // Neither property is put into `required`, since a call without them is a valid request for the
  // focused tab. Tools with a path of their own, such as new_tab, must pass false, or their path
  // would share a key with this one.
  if (on_tab) {
    properties["tabId"] = typed(
        "string",
        "Id of the tab, from the result of open_files or new_tab, or from list_tabs. Default: the focused tab, the one "
        "that shows in the active pane, where the user is working. A tab that open_files or new_tab made waits in the "
        "background, so it is not the focused tab: name it.");
    properties["path"] =
        typed("string", "Absolute path of the file, instead of tabId. Tessaravine opens the file if no tab shows it.");
  }
  // An own property with the name tabId or path would replace the text set above. `own` was taken
  // by value, so its schemas can be moved out.
  for (auto& [name, schema] : own.items()) properties[name] = std::move(schema);
  return Json{{"type", "object"},
              {"properties", std::move(properties)},
              {"required", std::move(required)},
              {"additionalProperties", false}};
}

// Lets a tool write its properties as a literal list. They keep the order of that list, after the
// tab properties if there are any.
Json input_schema(bool on_tab, std::initializer_list<std::pair<std::string_view, Json>> own,
                  std::initializer_list<std::string_view> required) {
  Json properties = Json::object();
  // Elements of an initializer list are const, so each schema is copied here; a move by the caller
  // only saves the copy into the list.
  for (const auto& [name, schema] : own) properties[std::string(name)] = schema;
  return schema_with(on_tab, std::move(properties), string_list(required));
}

Json boolean(std::string_view description) {
  return typed("boolean", description);
}
Json text(std::string_view description) {
  return typed("string", description);
}

// The settings that `update_settings` offers, in its order: the rows without a description
// (language, the title bar, the update mode) are the user's alone.
constexpr std::array<std::string_view, 15> offered_settings{
    "mode",      "name",       "colors",   "zoom",         "spellcheck",   "showLogo", "formatToolbar", "lineNumbers",
    "wordCount", "renderHtml", "whatsNew", "flashSeconds", "contentWidth", "keymap",   "newSheet"};

// Built at run time, unlike the other descriptions, because it lists the keys and allowed words
// from the settings table. A setting added to the table appears in the list by itself; the
// sentences that explain single settings do not follow.
std::string get_settings_description() {
  std::vector<std::string> keys;
  for (const auto& row : agent_setting_table) keys.emplace_back(row.key);
  // version and update are appended by hand after the keys of the table, and agentPermissions is
  // passed as a separate argument below, to close the list after "and".
  keys.emplace_back("version");
  keys.emplace_back("update");
  // fmt::runtime turns off the compile-time check of the format string, so the four {} must match
  // the four arguments by hand: the keys, agentPermissions, the languages and the update modes.
  // One argument too few throws when the text is built. A literal brace in the text would have to
  // be doubled.
  return fmt::format(
      fmt::runtime(
          "Get the settings of Tessaravine: {}, and {}. name is the theme. spellcheck holds enabled, languages (BCP-47 "
          "tags such as \"en-US\"), and words (the personal word list). colors has one entry for each element (links, "
          "headings, bold, italic, highlight, code, and flash: the highlight on agent changes). Each entry is a color "
          "name, or null when the theme decides. zoom is a factor of the document content (the text, tables, and "
          "images): 1.0 is 100 %. The tabs, menus, and Settings keep their size. contentWidth is in pixels, or null "
          "for full width. keymap maps each action to a key chord such as \"ctrl+w\", or to null when the action has "
          "no key. flashSeconds is how long changed text stays highlighted after an agent or another program writes "
          "it: 0 (off), 1, 2, 3, or 5. renderHtml is true when HTML in markdown shows rendered. language is the "
          "language of the Tessaravine window, one of {}. systemTitleBar is true when the window uses the title bar of "
          "the system (Linux). updateMode is one of {}, or null before the user chose. version is the running version "
          "of Tessaravine. update holds state (the state of the update check) and available (the new version, or "
          "null). agentPermissions shows each agent action with true (on) or false (off). Only the user changes them "
          "in Settings. A tool whose action is off returns an error that says so."),
      fmt::join(keys, ", "), "agentPermissions", fmt::join(setting_row("language").allowed_words, ", "),
      fmt::join(setting_row("updateMode").allowed_words, ", "));
}

// The fixed text of one tool, found by `name`. Both views point to string literals, so they stay
// valid for the whole run.
struct Description {
  std::string_view name;
  std::string_view text;
};

// Agents choose and call tools by these texts, so they must agree with what the handlers do.
// Several facts are repeated here as plain words and do not follow the code: the width limit of
// 400, the view modes, the theme names and the window actions. get_settings has no row because its
// text is built above.
constexpr Description descriptions[] = {
    {"open_files",
     "Open one or more files as tabs in the Tessaravine window. Tessaravine starts if it is not running. Use this tool "
     "when the user asks you to show, open, or review a markdown file, a text file or log, a data or config file "
     "(JSON, YAML, TOML, INI, XML), or a CSV or TSV file. Do not use it for source code. Markdown opens in live "
     "preview, CSV and TSV open as a table, and the other types open as plain text. Give mode to open the files in "
     "another view mode. Tessaravine keeps that choice for the next open. A file that is already open opens no second "
     "tab. The files open in the background: the user's tab and window stay as they are. The result holds each tab "
     "with its tabId. Give that tabId or the path to every later tool for the file: a tool without either acts on the "
     "focused tab, which is the user's tab. Set focus to true to make the last file the active tab, or front to true "
     "to also bring the Tessaravine window to the front, only when the user asks to see the file. Set create to true "
     "to create a file that does not exist. Give place to arrange panes, only when the user asks for it: side right, "
     "left, above, or below makes a pane beside the open tab that path or tabId names, and side with joins its pane. A "
     "file that is already open moves there. The limit is 3 panes across and 3 down. You can also edit the file on "
     "disk with your normal file tools. The open tab then updates live and keeps the cursor and the scroll position. "
     "Use the editing tools of this server only for work that needs the cursor, the selection, or the unsaved text of "
     "the editor."},
    {"set_view_mode",
     "Change how a tab shows its file. The mode is \"markdown\" (live preview), \"plain\" (the text as it is, with "
     "syntax colors for data and config files), or \"table\" (a grid, only for .csv and .tsv files). Use it, for "
     "example, to see the markdown source of a document, or to show a CSV file as text. Tessaravine keeps the choice "
     "for the file. The text of the file does not change. A CSV or TSV file with more than 350,000 characters is too "
     "large for the table view: it then stays plain, and the result has tooLarge true. Use a path or a tabId of an "
     "open tab. For a file that is not open, use open_files with mode. The result holds the tab with its mode."},
    {"new_tab",
     "Make a new empty sheet in a new tab. Like open_files, the tab waits in the background unless focus or front is "
     "true. Give path to create that file. The file must not exist. Without path, Tessaravine follows the \"new "
     "sheets\" setting: it creates an empty file Untitled.md (or Untitled 2.md, and so on) in the folder of the "
     "current tab or in the fixed folder. When the setting is \"ask\", the tab has no file until the user saves it. "
     "The result holds the new tab with its tabId and path. To fill the sheet, give that tabId to set_text or "
     "insert_text, and to every later tool for the sheet: a tool without a tabId or a path acts on the focused tab, "
     "which is the user's tab."},
    {"rename_file",
     "Rename the file of a tab in its folder. Give the new file name, not a path. If the name has no extension, "
     "Tessaravine keeps the extension of the file. Tessaravine saves the text first and the tab stays open. The tool "
     "returns an error when the name is not a valid file name or a file with that name exists. Rename a file only when "
     "the user asks for it. The result holds the tab with its new path."},
    {"list_tabs",
     "List all open tabs. Each tab has tabId, path, title, dirty, active, deletedOnDisk, mode, tooLarge, pane, and "
     "showing. mode is the view mode: markdown, plain, or table. tooLarge is true when a CSV or TSV file is too large "
     "for the table view. pane is a plain place such as \"right, top\" or \"whole window\", and showing is true for "
     "the tab its pane shows. The result also names the active tab, the focused tab where the user is working. For the "
     "layout, use list_panes. Use this tool to find a tabId or to check whether a file is open."},
    {"list_panes",
     "List the panes of the window. Each pane has position, a plain place such as \"right, top\" or \"whole window\", "
     "active, showingTabId, and tabIds. The tab that shows in the active pane is the focused tab, where the user is "
     "working. The result also has tabs and activeTabId as in list_tabs, and collapsed, true when a narrow window "
     "draws only the active pane. Use this tool when the user points at a pane or to see the layout."},
    {"focus_tab",
     "Make a tab the active tab and show it to the user. If you give a path and no tab shows that file, Tessaravine "
     "opens the file."},
    {"close_tab",
     "Close a tab. Tessaravine saves the text first. Use a path or a tabId. This tool does not open a file to close "
     "it."},
    {"save",
     "Write the text of a tab to its file now. Tessaravine also saves by itself about 300 ms after the last edit. Call "
     "this tool when you must read the file from disk right after an edit. A tab without a file (untitled) cannot save "
     "here. The user must use Save As."},
    {"read_document",
     "Read the current text of a tab as it shows in the editor. The text can differ from the file on disk when the "
     "last edit is not saved yet. The result holds text, selection (anchor and head, line and column from 1), and "
     "dirty. The text uses LF line endings."},
    {"replace_text",
     "Replace text in a document. This tool works like the Edit tool of Claude Code. oldText must match the document "
     "text exactly. If oldText is not found, the tool returns an error. If oldText is found more than once, the tool "
     "returns an error unless replaceAll is true. The edit keeps the cursor and the undo history. Tessaravine saves to "
     "disk about 300 ms later. Line endings in oldText and newText are changed to LF."},
    {"insert_text",
     "Insert text at one place of a document. The argument at is \"start\", \"end\", \"cursor\", or an object with "
     "line and column (from 1). Default: the cursor. The edit keeps the undo history. Tessaravine saves to disk about "
     "300 ms later."},
    {"set_text",
     "Replace the whole text of a document. Give tabId or path: without either, the tool returns the error tabRequired "
     "and changes nothing. Tessaravine compares the old and the new text and changes only the parts that differ. Thus "
     "the cursor and the scroll position stay in place when most of the text stays the same. Prefer replace_text for a "
     "small change."},
    {"get_selection",
     "Get the selection of a document. The result holds anchor, head, and the selected text. When nothing is selected, "
     "anchor and head are the cursor position and the text is empty. Use this tool to see what the user points at."},
    {"set_selection",
     "Select a range of a document, or move the cursor. The editor scrolls the range into view. Give anchor only to "
     "put the cursor at that place. Give anchor and head to select the range. Line and column count from 1."},
    {"scroll_to",
     "Scroll a document to a line or to a heading. Give line or heading, not both. The result holds the line that "
     "Tessaravine scrolled to."},
    {"get_outline",
     "Get the headings of a document. Each heading has level, text, and line (from 1). Use this tool to see the "
     "structure of a long document before you read or edit it."},
    {"set_theme",
     "Set the color theme of Tessaravine. Give mode, name, or both. The mode is \"system\" (follow the system), "
     "\"light\", or \"dark\". The name is the theme: \"blatt\" (neutral gray, violet accent), \"papier\" (warm paper, "
     "serif text), \"moos\" (cool gray, green accent), or \"tinte\" (blue-gray, ink blue accent, high contrast). "
     "Change the theme only when the user asks for it. The result holds mode and name."},
    {"update_settings",
     "Change one or more settings of Tessaravine. Give only the settings to change. Tessaravine checks all values "
     "first. If one value is wrong, nothing changes and the tool returns an error. The change applies at once and "
     "Tessaravine keeps it. The result holds all settings, like get_settings. Change the settings only when the user "
     "asks for it. You cannot change Agent permissions or the update setting, and you cannot turn off the highlight of "
     "agent changes (flashSeconds 0; 1 to 5 seconds are fine): only the user can change them. Keyboard shortcuts "
     "(keymap) need the Agent permission \"Change keyboard shortcuts\", which is off by default. A call that is not "
     "allowed returns an error that names the place in Settings, for example \"Only the user can change what agents "
     "may do. Ask the user to open Tessaravine Settings, Agent permissions.\" Pass it on when the user asks you to "
     "change one."},
    {"set_content_width",
     "Set the width of the text column in the editor. The width is a number of pixels, 400 or more. Use null for the "
     "full width of the window. Change the width only when the user asks for it. The result holds the width that "
     "Tessaravine applied."},
    {"window",
     "Control the Tessaravine window. The action is show, activate, minimize, maximize, or restore. Use activate to "
     "bring the window to the front. Use show to make a hidden window visible."},
};

std::string description_of(std::string_view name) {
  // Must come before the search, which would find no row for this name and give an empty text. An
  // unknown name also gives an empty text and no error.
  if (name == "get_settings") return get_settings_description();
  const auto found = std::ranges::find(descriptions, name, &Description::name);
  return found == std::end(descriptions) ? std::string() : std::string(found->text);
}

// One tool of the catalogue. `name` is the key that ties four places together: this table, the
// descriptions, schema_of and the handler table in tool_calls.cpp. A tool missing from the others
// causes no error here: it gets an empty description, the schema of a tool that takes only a tab,
// or a null handler.
struct ToolRow {
  std::string_view name;
  std::string_view title;
  bool read_only;
};

// The order here is the order of the catalogue. The last value becomes readOnlyHint; set_selection
// and scroll_to have false although they leave the text alone, because they change what the user
// sees.
constexpr ToolRow tool_rows[] = {
    {"open_files", "Open files in Tessaravine", false},
    {"set_view_mode", "Set the view mode of a tab", false},
    {"new_tab", "New sheet", false},
    {"rename_file", "Rename the file of a tab", false},
    {"list_tabs", "List tabs", true},
    {"list_panes", "List panes", true},
    {"focus_tab", "Show a tab", false},
    {"close_tab", "Close a tab", false},
    {"save", "Save a tab", false},
    {"read_document", "Read a document", true},
    {"replace_text", "Replace text", false},
    {"insert_text", "Insert text", false},
    {"set_text", "Replace the whole text", false},
    {"get_selection", "Get the selection", true},
    {"set_selection", "Set the selection", false},
    {"scroll_to", "Scroll to a line or heading", false},
    {"get_outline", "Get the outline", true},
    {"set_theme", "Set the color theme", false},
    {"get_settings", "Get the settings", true},
    {"update_settings", "Change the settings", false},
    {"set_content_width", "Set the text column width", false},
    {"window", "Control the window", false},
};

// Picks the schema by comparing names, and a name with no branch falls to the last line, which
// offers tabId and path alone. A new tool with arguments of its own therefore needs a branch, or
// agents are never told of them.
Json schema_of(std::string_view name) {
  if (name == "open_files") {
    Json place_properties = Json::object();
    // Only `side` is marked as required below. That one of path and tabId must be there too is
    // checked by open_place in the handler, which prefers tabId when both are given.
    place_properties["side"] = word_schema(Json::array({"right", "left", "above", "below", "with"}),
                                           "A new pane on that side of the open tab, or with to join its pane.");
    place_properties["path"] = text("Path of the open tab.");
    place_properties["tabId"] = text("Id of the open tab, from list_tabs.");
    // minItems tells agents what open_paths enforces: an empty list is refused. The handler also
    // takes a single string, which the schema leaves out.
    Json paths{{"type", "array"},
               {"items", {{"type", "string"}}},
               {"minItems", 1},
               {"description", "Paths of the files. A relative path starts at the working folder of this server."}};
    // No tab properties at the top level: the files are named in `paths`, and the tab in `place`
    // is only the one to arrange them around.
    return input_schema(
        false,
        {{"paths", std::move(paths)},
         {"create", boolean("Create a file that does not exist. Default: false.")},
         {"focus", boolean("Make the last opened file the active tab. Default: false.")},
         {"front", boolean("Make the last opened file the active tab and bring the Tessaravine window to the front, "
                           "with the keyboard. Default: false.")},
         {"mode", view_mode_schema()},
         {"place", Json{{"type", "object"},
                        {"description", "Where the files go. Optional: without it they join the active pane."},
                        {"properties", std::move(place_properties)},
                        {"required", Json::array({"side"})}}}},
        {"paths"});
  }
  if (name == "set_view_mode") return input_schema(true, {{"mode", view_mode_schema()}}, {"mode"});
  if (name == "new_tab") {
    // `path` here names a file to create, not an open tab, which is why the tab properties are
    // left out.
    return input_schema(
        false,
        {{"path", text("Path of the new file. A relative path starts at the working folder of this server. Optional.")},
         {"focus", boolean("Make the new sheet the active tab. Default: false.")},
         {"front", boolean("Make the new sheet the active tab and bring the Tessaravine window to the front, with the "
                           "keyboard. Default: false.")}},
        {});
  }
  if (name == "rename_file") {
    return input_schema(true, {{"name", text("The new file name, for example \"Notes.md\" or \"Notes\".")}}, {"name"});
  }
  // These take no arguments at all: the properties are an empty object, and additionalProperties
  // is false. Their handlers ignore whatever is sent.
  if (name == "list_tabs" || name == "list_panes" || name == "get_settings") return input_schema(false, {}, {});
  if (name == "replace_text") {
    // Both texts are required, but newText may be empty, which deletes the match. Only oldText
    // must hold something.
    return input_schema(true,
                        {{"oldText", text("The exact text to find. It must not be empty.")},
                         {"newText", text("The replacement text.")},
                         {"replaceAll", boolean("Replace every match. Default: false.")}},
                        {"oldText", "newText"});
  }
  if (name == "insert_text") {
    // `at` has the two forms that insert_place reads: one of three words, or an object with a
    // line. The description belongs to the choice as a whole, so the word form has none.
    return input_schema(true,
                        {{"text", text("The text to insert.")},
                         {"at", either(word_schema(Json::array({"start", "end", "cursor"}), std::nullopt),
                                       position_schema(), "Where to insert. Default: cursor.")}},
                        {"text"});
  }
  // tabId and path are not required by the schema; a call without either is refused by the app
  // with tabRequired.
  if (name == "set_text") return input_schema(true, {{"text", text("The new text of the document.")}}, {"text"});
  if (name == "set_selection") {
    // With the anchor alone the call moves the cursor, so `head` stays optional.
    return input_schema(true, {{"anchor", position_schema()}, {"head", position_schema()}}, {"anchor"});
  }
  if (name == "scroll_to") {
    // `required` is empty because neither argument is needed by itself. The rule of exactly one is
    // checked in the handler, which refuses both and neither with the same message.
    return input_schema(true,
                        {{"line", Json{{"type", "integer"}, {"minimum", 1}, {"description", "Line number, from 1."}}},
                         {"heading", text("Text of a heading, without the # marks.")}},
                        {});
  }
  if (name == "set_theme") {
    // Both schemas come from the rows of the settings table that the handler checks against, so
    // the words offered and the words accepted cannot drift apart.
    return input_schema(
        false, {{"mode", settings_schema(setting_row("mode"))}, {"name", settings_schema(setting_row("name"))}}, {});
  }
  if (name == "update_settings") {
    Json properties = Json::object();
    // setting_row dereferences its result without a test, so each name in offered_settings must be
    // in the table. The array's size is written out: with a name removed but the 15 left, the last
    // entry would be an empty name and be looked up here as well.
    for (const auto key : offered_settings) properties[std::string(key)] = settings_schema(setting_row(key));
    // Goes to schema_with directly because the properties are made in a loop and not written as a
    // list. Nothing is required; the handler refuses a call with no setting at all.
    return schema_with(false, std::move(properties), Json::array());
  }
  if (name == "set_content_width") {
    // The formatted text is a temporary that is passed on as a view. It lives until the end of the
    // full expression, and by then the schema has its own copy. `width` is required even though
    // null is a valid value: leaving it out is an error, while null asks for the full width.
    return input_schema(false,
                        {{"width", content_width_schema(fmt::format(
                                       "Width in pixels ({} or more), or null for full width.", min_content_width))}},
                        {"width"});
  }
  if (name == "window") {
    // The same five words are checked by cli::parse_window_action in the handler, so a new action
    // has to be added in both places.
    return input_schema(
        false,
        {{"action",
          Json{{"type", "string"}, {"enum", Json::array({"show", "activate", "minimize", "maximize", "restore"})}}}},
        {"action"});
  }
  // focus_tab, close_tab, save, read_document, get_selection, get_outline: the tab alone.
  return input_schema(true, {}, {});
}

}  // namespace

// Gives one entry for each row of tool_rows, in that order. The schema and description are built
// again on every call, so a caller that needs them often should keep the result.
std::vector<ToolSpec> tool_list() {
  std::vector<ToolSpec> tools;
  tools.reserve(std::size(tool_rows));
  for (const auto& row : tool_rows) {
    // The fields are named in the order in which ToolSpec declares them, as C++ requires of
    // designated initializers.
    tools.push_back(ToolSpec{.input_schema = schema_of(row.name),
                             .name = std::string(row.name),
                             .title = std::string(row.title),
                             .description = description_of(row.name),
                             .handler = find_tool_handler(row.name),
                             .read_only = row.read_only});
  }
  return tools;
}

// The form of a tool for the client. The handler is left out, since it is a function pointer that
// means something only inside this process.
Json tool_definition(const ToolSpec& tool) {
  Json definition = Json::object();
  definition["name"] = tool.name;
  definition["title"] = tool.title;
  definition["description"] = tool.description;
  definition["inputSchema"] = tool.input_schema;
  // The title appears both here and at the top level. openWorldHint is false for every tool, as
  // they act on the one app and its files; readOnlyHint is the flag from tool_rows.
  definition["annotations"] = Json{{"title", tool.title}, {"readOnlyHint", tool.read_only}, {"openWorldHint", false}};
  return definition;
}

}  // namespace tv::mcp
