/*
 * Writes straight to the descriptor, carrying on after partial writes and giving up on an error,
 * then exits.
 */
#include "core/base/fatal.h"

#include <unistd.h>

#include <string>

namespace tv {

void fatal_error(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n <= 0) break;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  ::_exit(101);
}

}  // namespace tv
