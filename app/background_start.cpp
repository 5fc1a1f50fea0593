#include "app/background_start.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "core/sys_path.h"

namespace tv::app {
namespace {

// The arguments as the kernel keeps them, so that any thread can ask without `main` handing
// them around.
std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  auto fd = sys::open("/proc/self/cmdline", O_RDONLY);
  if (!fd) return args;
  const auto bytes = sys::read_all(fd->get());
  if (!bytes) return args;
  std::size_t start = 0;
  while (start < bytes->size()) {
    const auto end = std::min(bytes->find('\0', start), bytes->size());
    args.emplace_back(bytes->substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

bool has_background_argument(std::span<const std::string> argv) {
  return argv.size() > 1 && std::ranges::find(argv.subspan(1), "--background") != argv.subspan(1).end();
}

bool started_in_background() {
  static const bool background = has_background_argument(process_arguments());
  return background;
}

}  // namespace tv::app
