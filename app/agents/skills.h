#pragma once
// The agent skill files that teach coding agents to use the command-line tool.

namespace tv::app {

// The body of "tessaravine-skills": rewrites every installed skill file that carries the skill
// marker and whose text differs from the current one; then ends.
void refresh_agent_skills();

}  // namespace tv::app
