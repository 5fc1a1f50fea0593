#pragma once
// Buffered reading of newline-ended lines from a descriptor (the control channel's sockets).

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "core/base/os_error.h"
#include "core/control/unix_socket.h"

namespace tv {

class LineReader {
 public:
  static constexpr std::size_t buffer_size = 8192;
  static constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();

  // Reads from `fd`, which it does not own.
  explicit LineReader(int fd);

  enum class Status {
    // `line` holds bytes up to and including a newline, or the last bytes before the end.
    Line,
    // `line` holds `max` bytes and none is a newline; the rest of the line is still unread.
    Full,
    // The peer closed its side before another byte came.
    End,
  };

  // Replaces `line` with the next line, at most `max` bytes of it. Reads interrupted by a
  // signal are repeated. With a deadline, a wait past it fails with ETIMEDOUT.
  [[nodiscard]] IoResult<Status> read_line(std::string& line, std::size_t max = no_limit,
                                           std::optional<Deadline> deadline = std::nullopt);

  // Drops the bytes up to and including the next newline (or to the end of the stream).
  [[nodiscard]] IoResult<void> skip_line();

 private:
  // Refills the buffer; false at the end of the stream.
  [[nodiscard]] IoResult<bool> fill(std::optional<Deadline> deadline);

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tv
