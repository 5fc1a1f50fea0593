#pragma once
// Where a command writes and reads: the process's own streams, or a test's buffers and pipes.

#include <unistd.h>

#include <functional>
#include <string_view>

#include "tvine/link/app_link.h"

namespace tv::cli {

struct CommandIo {
  // Each piece is flushed as it is written, so a reader sees a printed text at once.
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  int input_fd = STDIN_FILENO;
  std::function<AppLink()> make_link;
};

// Standard output, standard error, standard input and `make_app_link`.
[[nodiscard]] CommandIo standard_io();

}  // namespace tv::cli
