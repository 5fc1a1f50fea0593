/*
 * Cuts a byte stream into lines through one fixed buffer. The bytes from start_ to end_ are read
 * but not yet handed out, and fill overwrites the buffer, so it is called only when that range is
 * empty. Whatever follows a newline stays for the next call.
 */
#include "core/control/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tv {

LineReader::LineReader(int fd) : fd_(fd), buffer_(std::make_unique<char[]>(buffer_size)) {}

IoResult<bool> LineReader::fill(std::optional<Deadline> deadline) {
  for (;;) {
    // A read on a blocking descriptor has no time limit, so poll waits first.
    if (deadline) {
      if (auto ready = wait_for(fd_, POLLIN, *deadline); !ready) return std::unexpected(ready.error());
    }
    const ssize_t n = ::read(fd_, buffer_.get(), buffer_size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(IoError::last());
    start_ = 0;
    end_ = static_cast<std::size_t>(n);
    return n > 0;
  }
}

IoResult<LineReader::Status> LineReader::read_line(std::string& line, std::size_t max,
                                                   std::optional<Deadline> deadline) {
  line.clear();
  while (line.size() < max) {
    if (start_ == end_) {
      auto more = fill(deadline);
      if (!more) return std::unexpected(more.error());
      // Bytes already gathered count as a last line; the next call then reports End.
      if (!*more) return line.empty() ? Status::End : Status::Line;
    }
    // With max 10 and 8 bytes gathered, only 2 more are searched, and a newline beyond them stays
    // unread.
    const std::size_t room = std::min(end_ - start_, max - line.size());
    const char* begin = buffer_.get() + start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', room));
    const std::size_t take = newline ? static_cast<std::size_t>(newline - begin) + 1 : room;
    line.append(begin, take);
    start_ += take;
    if (newline) return Status::Line;
  }
  return Status::Full;
}

IoResult<void> LineReader::skip_line() {
  for (;;) {
    if (start_ == end_) {
      auto more = fill(std::nullopt);
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
    }
    const char* begin = buffer_.get() + start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    if (newline) {
      start_ += static_cast<std::size_t>(newline - begin) + 1;
      return {};
    }
    start_ = end_;
  }
}

}  // namespace tv
