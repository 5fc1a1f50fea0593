#pragma once
// Test support: a small control server on a Unix socket that records the request lines it gets
// and answers each with whatever the test scripts, on one thread, one connection after another.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/control/line_reader.h"
#include "core/control/unix_socket.h"

namespace tv::testing {

class ControlTestServer {
 public:
  // Given one request line without its newline: the raw text to send back (a newline is not
  // added), or none to close the connection without a reply.
  using Respond = std::function<std::optional<std::string>(const std::string& line)>;

  ControlTestServer(const std::string& path, Respond respond) : respond_(std::move(respond)) {
    auto address = unix_address(path);
    auto socket = unix_stream_socket();
    if (!address || !socket) throw std::runtime_error("cannot make the test server's socket");
    if (::bind(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(socket->get(), 16) != 0) {
      throw std::runtime_error("cannot listen at " + path);
    }
    listener_ = std::move(*socket);
    thread_ = std::thread([this] { run(); });
  }

  ~ControlTestServer() {
    stopping_ = true;
    // shutdown wakes a blocked accept (EINVAL) and a blocked read (end of stream).
    ::shutdown(listener_.get(), SHUT_RDWR);
    if (const int fd = connection_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    thread_.join();
  }
  ControlTestServer(const ControlTestServer&) = delete;
  ControlTestServer& operator=(const ControlTestServer&) = delete;

  // Every request line received so far, without newlines, over all connections.
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
  }
  [[nodiscard]] int connections() const { return connections_.load(); }

 private:
  void run() {
    while (!stopping_) {
      const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      UniqueFd connection(fd);
      connection_ = fd;
      ++connections_;
      // Checked after publishing the descriptor: either the destructor sees it and shuts it
      // down, or this sees the stop.
      if (!stopping_) serve(connection.get());
      connection_ = -1;
    }
  }

  void serve(int fd) {
    LineReader reader(fd);
    std::string line;
    for (;;) {
      auto status = reader.read_line(line);
      if (!status || *status == LineReader::Status::End) return;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      {
        std::lock_guard guard(mutex_);
        lines_.push_back(line);
      }
      const auto reply = respond_(line);
      if (!reply) return;
      if (!send_all(fd, *reply)) return;
    }
  }

  Respond respond_;
  UniqueFd listener_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connection_{-1};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tv::testing
