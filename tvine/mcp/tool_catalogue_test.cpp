/*
 * Checks the tool catalogue from two sides: as one JSON text compared with a stored golden file,
 * and by rules that hold whatever the wording. The golden test catches any change in what agents
 * see, while the others say which rule broke: hints, handlers, closed schemas, and setting schemas
 * that match the tables in core. Each test builds its own list with tool_list(), so they share no
 * state and can run in any order.
 */
#include "tvine/mcp/tool_catalogue.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/agents/agent_tables.h"
#include "core/settings/keymap.h"

namespace tv::mcp {
namespace {

Json tools_json() {
  Json list = Json::array();
  for (const auto& tool : tool_list()) list.push_back(tool_definition(tool));
  return list;
}

// The whole catalogue as agents see it: names, titles, hints, descriptions and schemas. Run
// with TESSARAVINE_WRITE_GOLDEN=1 to write the file anew after a deliberate change, then read
// the difference before committing it.
TEST(ToolCatalogue, MatchesTheGoldenFile) {
  const std::string written = tools_json().dump(2) + "\n";
  // Any value counts, even 0, since only the variable's presence is tested. The temporary stream
  // closes at the end of its statement, so the read below sees the new file and the comparison
  // then passes.
  if (std::getenv("TESSARAVINE_WRITE_GOLDEN")) {
    std::ofstream(TESSARAVINE_TOOL_LIST_GOLDEN, std::ios::binary) << written;
  }
  // A file that can't be opened leaves the golden text empty, so the comparison fails.
  std::ifstream in(TESSARAVINE_TOOL_LIST_GOLDEN, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(written, golden.str());
}

TEST(ToolCatalogue, HintsSchemasAndHandlers) {
  const auto tools = tool_list();
  ASSERT_EQ(tools.size(), 22U);
  const std::set<std::string> read_only{"list_tabs",     "list_panes",  "read_document",
                                        "get_selection", "get_outline", "get_settings"};
  for (const auto& tool : tools) {
    EXPECT_EQ(tool.read_only, read_only.contains(tool.name)) << tool.name;
    EXPECT_NE(tool.handler, nullptr) << tool.name;
    EXPECT_FALSE(tool.description.empty()) << tool.name;
    const Json& schema = tool.input_schema;
    EXPECT_EQ(schema["additionalProperties"], false) << tool.name;
    EXPECT_TRUE(schema["required"].is_array()) << tool.name;
    // Extra properties are refused, so a required name absent from the properties could never be
    // satisfied.
    for (const auto& name : schema["required"]) EXPECT_TRUE(schema["properties"].contains(name)) << tool.name;
  }
}

TEST(ToolCatalogue, SettingSchemasFollowTheCoreTables) {
  const auto tools = tool_list();
  // Tools are picked by position: inserting one ahead of index 18 or 19 means changing these
  // indexes.
  const Json& settings = tools[19].input_schema["properties"];
  ASSERT_EQ(tools[19].name, "update_settings");
  EXPECT_EQ(settings.size(), 15U);
  // Agents can read these four through tools[18], whose description lists them, but can't set
  // them.
  for (const char* user_only : {"language", "systemTitleBar", "updateMode", "agentPermissions"}) {
    EXPECT_FALSE(settings.contains(user_only)) << user_only;
  }
  EXPECT_EQ(settings["flashSeconds"]["enum"], Json::array({0, 1, 2, 3, 5}));
  EXPECT_EQ(settings["name"]["enum"], Json::array({"blatt", "papier", "moos", "tinte"}));
  const Json& keymap = settings["keymap"]["properties"];
  ASSERT_EQ(keymap.size(), keymap_actions.size());
  std::size_t index = 0;
  // Order counts as well as content; the size check above keeps the index within the table.
  for (const auto& [id, schema] : keymap.items()) EXPECT_EQ(id, keymap_actions[index++].id);
  EXPECT_EQ(settings["spellcheck"]["properties"]["words"]["description"],
            find_agent_setting("spellcheck")->sub_fields[2].description);

  EXPECT_TRUE(tools[18].description.starts_with(
      "Get the settings of Tessaravine: mode, name, colors, zoom, spellcheck, contentWidth, keymap, newSheet, "
      "showLogo, "
      "flashSeconds, formatToolbar, lineNumbers, wordCount, renderHtml, whatsNew, language, systemTitleBar, "
      "updateMode, version, update, and agentPermissions. name is the theme."))
      << tools[18].description;
  EXPECT_NE(tools[18].description.find("one of system, en, de. systemTitleBar"), std::string::npos);
  EXPECT_NE(tools[18].description.find("updateMode is one of manual, notify, automatic, or null"), std::string::npos);
}

}  // namespace
}  // namespace tv::mcp
