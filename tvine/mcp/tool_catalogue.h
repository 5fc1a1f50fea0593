#pragma once
// The agent server's catalogue: the 22 tools with their titles, read-only hints, descriptions and
// input schemas. The setting schemas come from the agent setting table and the keymap action
// table in core, so that a setting added there reaches agents without a second list here.

#include <string>
#include <vector>

#include "core/base/strict_json.h"
#include "tvine/mcp/tool_calls.h"

namespace tv::mcp {

struct ToolSpec {
  Json input_schema;
  std::string name;
  std::string title;
  std::string description;
  ToolHandler handler;
  bool read_only;
};

// The catalogue in its order; built once when the server starts.
[[nodiscard]] std::vector<ToolSpec> tool_list();

// A tool's entry in `tools/list`.
[[nodiscard]] Json tool_definition(const ToolSpec& tool);

}  // namespace tv::mcp
