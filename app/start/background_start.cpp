/*
 * Looks for one exact flag among the process's arguments and remembers the answer.
 */
#include "app/start/background_start.h"

#include <algorithm>

#include "core/base/instance.h"

namespace tv::app {

bool has_background_argument(std::span<const std::string> argv) {
  // The size is tested first because `subspan(1)` needs at least one element.
  return argv.size() > 1 && std::ranges::find(argv.subspan(1), "--background") != argv.subspan(1).end();
}

bool started_in_background() {
  static const bool background = has_background_argument(process_arguments());
  return background;
}

}  // namespace tv::app
