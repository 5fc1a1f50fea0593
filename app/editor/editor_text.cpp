#include "app/editor/editor_text.h"

namespace tv::app {

std::optional<std::string> read_editor_text_quiet(Shell&, std::string_view, double) {
  // The page answers requests once the bridge carries them; until then it has no text to give.
  return std::nullopt;
}

}  // namespace tv::app
