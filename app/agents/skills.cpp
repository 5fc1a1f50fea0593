#include "app/agents/skills.h"

namespace tv::app {

void refresh_agent_skills() {
  // No skill text ships with this build yet, so no installed file can be out of date.
}

}  // namespace tv::app
