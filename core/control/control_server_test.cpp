/*
 * Runs the accept loop inside the test process and talks to it over real Unix sockets.
 * ServerFixture owns the listening socket and the loop's thread, and shares the connection counter
 * and a FakeApi with the server; Client writes raw bytes and reads back reply lines. The tests
 * judge the server by its replies, by the calls that reached FakeApi and by the counter.
 * Connection threads end in their own time, so counts are awaited with settles_at and a method's
 * start with wait_for_call. Checks on a peer's user or program fork a child, because the test
 * process itself counts as trusted.
 */
#include "core/control/control_server.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/control/line_reader.h"
#include "core/control/unix_socket.h"
#include "core/testing/capture_logger.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

// Bounds the waits for replies, calls and counts, so that a server that hangs fails the test
// instead of blocking it.
constexpr auto io_limit = 10s;

// Answers ping with a fixed result, save after the test lets it go, and everything else with
// an error. Every permission is off, so only a trusted peer's open reaches `handle`.
class FakeApi final : public ControlApi {
 public:
  // Runs on the connection threads, possibly several at once. The call is recorded before it is
  // answered, so calls() also shows a save that is still held back.
  std::expected<Json, ControlError> handle(ControlMethod method, const Json& params) override {
    {
      // The inner scope ends this lock before the switch: the save case locks the same mutex
      // again, which a thread already holding a std::mutex must not do.
      std::lock_guard guard(mutex_);
      calls_.push_back(method);
    }
    called_.notify_all();
    switch (method) {
      case ControlMethod::Ping: return Json{{"pong", true}};
      case ControlMethod::Open: return Json{{"opened", params}};
      case ControlMethod::Save: {
        std::unique_lock guard(mutex_);
        // The wait gives up the mutex while it blocks, so other connections can still record their
        // calls. A release that came first is not lost, because the flag is tested before waiting.
        released_.wait(guard, [this] { return save_released_; });
        return Json{{"saved", true}};
      }
      // FocusTab and Window end here, so a reply with this text shows that the request got as far
      // as this method.
      default: return std::unexpected(control_error(ErrorCode::NoSuchTab, "There is no tab t9."));
    }
  }
  // False for the keys open and window, true for any other: those two are the requests that tell a
  // trusted peer from an untrusted one.
  bool is_allowed(std::string_view key) override { return key != "open" && key != "window"; }

  // Returns a copy made under the lock, since connection threads may add calls while the test
  // compares.
  [[nodiscard]] std::vector<ControlMethod> calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
  }
  // Returns at once if the call is already recorded. On a timeout ASSERT_TRUE leaves only this
  // function, so the calling test carries on with the failure noted.
  void wait_for_call(ControlMethod method) {
    std::unique_lock guard(mutex_);
    ASSERT_TRUE(called_.wait_for(guard, io_limit, [&] { return std::ranges::find(calls_, method) != calls_.end(); }));
  }
  // The flag stays set, so a save that arrives later is answered without waiting.
  void release_save() {
    {
      std::lock_guard guard(mutex_);
      save_released_ = true;
    }
    released_.notify_all();
  }

 private:
  // Guards calls_ and save_released_, which the test thread and the connection threads share.
  mutable std::mutex mutex_;
  std::condition_variable called_;
  std::condition_variable released_;
  std::vector<ControlMethod> calls_;
  bool save_released_ = false;
};

// The accept loop over a socket in a temporary folder, stopped when the test ends.
class ServerFixture {
 public:
  // The socket listens from here on, before start(). A client may therefore connect early and wait
  // in the backlog until the loop runs, which the shell test relies on.
  ServerFixture() : path_(dir_.file("control.sock")) {
    auto address = unix_address(path_);
    auto socket = unix_stream_socket();
    if (!address || !socket ||
        ::bind(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(socket->get(), SOMAXCONN) != 0) {
      throw std::runtime_error("cannot listen at " + path_);
    }
    listener_ = std::move(*socket);
  }
  // The stop must be requested before the shutdown: the shutdown wakes a blocked accept, and the
  // loop then has to find the stop already set. Joining here keeps the listener open until the
  // loop has left it. Without start() there is no thread to stop.
  ~ServerFixture() {
    if (thread_.joinable()) {
      thread_.request_stop();
      ::shutdown(listener_.get(), SHUT_RDWR);
      thread_.join();
    }
  }
  // The loop's thread captures this, so the fixture has to stay at one address.
  ServerFixture(const ServerFixture&) = delete;
  ServerFixture& operator=(const ServerFixture&) = delete;

  void start() {
    thread_ = std::jthread([this](std::stop_token stop) {
      testing::accept_control_connections_until(listener_.get(), api_, stop, {.counter = counter_});
    });
  }

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const testing::TempDir& dir() const { return dir_; }
  [[nodiscard]] FakeApi& api() const { return *api_; }
  [[nodiscard]] std::size_t connections() const { return counter_->load(); }

  // Waits until the count of served connections is `count` (connection threads end on their own).
  [[nodiscard]] bool settles_at(std::size_t count) const {
    // Polls every 5 ms, as the counter has no way to signal a change. The result is false if the
    // count is still different after io_limit.
    const auto deadline = std::chrono::steady_clock::now() + io_limit;
    while (counter_->load() != count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

 private:
  // Declared before path_, which is initialised from it.
  testing::TempDir dir_;
  std::string path_;
  UniqueFd listener_;
  // Shared ownership, as for the counter below: a connection thread can outlive the loop, and so
  // this fixture, until its peer leaves.
  std::shared_ptr<FakeApi> api_ = std::make_shared<FakeApi>();
  std::shared_ptr<ControlConnectionCounter> counter_ = std::make_shared<ControlConnectionCounter>(0);
  std::jthread thread_;
};

// A raw client: what it writes goes out as given.
class Client {
 public:
  explicit Client(const std::string& path) {
    auto address = unix_address(path);
    auto socket = unix_stream_socket();
    if (!address || !socket ||
        ::connect(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      throw std::runtime_error("cannot connect to " + path);
    }
    socket_ = std::move(*socket);
    // The reader keeps the bare descriptor number, so it is made only once socket_ owns the
    // descriptor.
    reader_.emplace(socket_.get());
  }

  void send(std::string_view text) const {
    if (!send_all(socket_.get(), text)) throw std::runtime_error("cannot send");
  }
  // The next line without its newline, "<end>" when the server closed, "<error>" on a failure.
  std::string read_line() {
    std::string line;
    auto status = reader_->read_line(line, LineReader::no_limit, std::chrono::steady_clock::now() + io_limit);
    if (!status) return "<error>";
    if (*status == LineReader::Status::End) return "<end>";
    // A last line that ended without a newline comes back unchanged, so callers cannot tell it
    // from a complete one.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  std::string call(std::string_view request) {
    send(std::string(request) + "\n");
    return read_line();
  }
  // Ends only the sending direction: the server reads the end of the stream, while its replies can
  // still be read here.
  void close_writing() const { ::shutdown(socket_.get(), SHUT_WR); }
  void close() {
    // The reader goes first because it uses the descriptor without owning it.
    reader_.reset();
    socket_.reset();
  }

 private:
  UniqueFd socket_;
  // Optional because a LineReader needs a descriptor, which exists only after the connect, and so
  // that close() can drop it.
  std::optional<LineReader> reader_;
};

constexpr std::string_view ping = R"({"id":1,"method":"ping"})";
constexpr std::string_view pong = R"({"id":1,"result":{"pong":true}})";
constexpr std::string_view busy =
    R"({"id":null,"error":{"message":"The app has too many open connections. Try again later."}})";

TEST(ControlServer, AnswersEachLineInOrderAndServesAHalfClosedClient) {
  ServerFixture server;
  server.start();
  Client client(server.path());
  // Everything at once, then the writing side closed: every reply still comes, then the end.
  client.send(
      "{\"id\":\"a\",\"method\":\"ping\",\"params\":[1]}\r\n"
      "\n"
      "{\"id\":2,\"method\":\"focusTab\",\"params\":{\"tabId\":\"t9\"}}\n"
      "{\"id\":3,\"method\":\"open\",\"params\":{\"paths\":[]}}\n"
      "{\"id\":4,\"method\":\"Ping\"}\n"
      "{\"id\":5,\"method\":\"ping\"}");
  client.close_writing();
  EXPECT_EQ(client.read_line(), R"({"id":"a","result":{"pong":true}})");
  EXPECT_EQ(client.read_line(), R"({"id":2,"error":{"message":"There is no tab t9.","code":"noSuchTab"}})");
  // The test program is this application's own for the server: open passes although it is off.
  EXPECT_EQ(client.read_line(), R"({"id":3,"result":{"opened":{"paths":[]}}})");
  EXPECT_EQ(client.read_line(), R"({"id":4,"error":{"message":"Unknown method \"Ping\".","code":"unknownMethod"}})");
  EXPECT_EQ(client.read_line(), R"({"id":5,"result":{"pong":true}})") << "a last line without a newline";
  EXPECT_EQ(client.read_line(), "<end>");
  // Five requests but four calls: "Ping" fails the case-sensitive method lookup before handle, and
  // the blank line gives neither a call nor a reply.
  EXPECT_EQ(server.api().calls(),
            (std::vector{ControlMethod::Ping, ControlMethod::FocusTab, ControlMethod::Open, ControlMethod::Ping}));
  EXPECT_TRUE(server.settles_at(0));
}

TEST(ControlServer, EchoesEachIdAsTheClientWroteIt) {
  ServerFixture server;
  server.start();
  Client client(server.path());
  EXPECT_EQ(client.call(R"({"id":1.0,"method":"ping"})"), R"({"id":1.0,"result":{"pong":true}})");
  EXPECT_EQ(client.call(R"({"id":123456789012345678901234567890,"method":"focusTab"})"),
            R"({"id":123456789012345678901234567890,"error":{"message":"There is no tab t9.","code":"noSuchTab"}})");
  EXPECT_EQ(client.call(R"({"id":"\u00e4","method":"Ping"})"),
            R"({"id":"\u00e4","error":{"message":"Unknown method \"Ping\".","code":"unknownMethod"}})");
}

TEST(ControlServer, ClosesAConnectionOnInvalidUtf8WithoutAReply) {
  ServerFixture server;
  server.start();
  Client client(server.path());
  // The byte 0xff cannot occur in valid UTF-8. The rest of the line is a well-formed ping, so the
  // encoding alone closes the connection.
  EXPECT_EQ(client.call("{\"id\":1,\"method\":\"ping\",\"x\":\"\xff\"}"), "<end>");
  EXPECT_TRUE(server.api().calls().empty());
  EXPECT_TRUE(server.settles_at(0));
}

TEST(ControlServer, The65thConnectionIsBusyUntilASlotFrees) {
  ServerFixture server;
  server.start();
  std::vector<std::unique_ptr<Client>> clients;
  for (std::size_t i = 0; i < control_connection_max; ++i) {
    clients.push_back(std::make_unique<Client>(server.path()));
    // The reply proves that this connection is being served and counted before the next one is
    // opened, so the count below needs no waiting.
    ASSERT_EQ(clients.back()->call(ping), pong) << i;
  }
  EXPECT_EQ(server.connections(), 64u);

  Client refused(server.path());
  // The busy line arrives without a request having been sent, hence its null id, and the refused
  // connection does not raise the count.
  EXPECT_EQ(refused.read_line(), busy);
  EXPECT_EQ(refused.read_line(), "<end>");
  EXPECT_EQ(server.connections(), 64u);

  clients.front()->close();
  // The server notices the closed client on that connection's own thread. Connecting before the
  // count drops from 64 to 63 could meet the busy reply again.
  ASSERT_TRUE(server.settles_at(63));
  Client next(server.path());
  EXPECT_EQ(next.call(ping), pong);
  EXPECT_EQ(clients.back()->call(ping), pong) << "the others are still served";
}

TEST(ControlServer, AClientThatLeavesBeforeItsReplyDisturbsNobody) {
  ServerFixture server;
  server.start();
  Client leaving(server.path());
  leaving.send(R"({"id":1,"method":"save"})"
               "\n");
  // Makes sure the request is already inside handle, so that the client leaves between the call
  // and its reply.
  server.api().wait_for_call(ControlMethod::Save);

  // While that request waits in its method, another connection is served.
  Client other(server.path());
  EXPECT_EQ(other.call(ping), pong);
  leaving.close();
  server.api().release_save();

  // The reply goes to a closed socket: that connection ends quietly and frees its slot.
  ASSERT_TRUE(server.settles_at(1));
  EXPECT_EQ(other.call(ping), pong);
}

TEST(ControlServer, AConnectionWhoseThreadCannotStartIsClosedAndFreesItsSlot) {
  ServerFixture server;
  server.start();
  testing::CaptureLogger logs;
  // Just one start fails, so the first client is dropped without a reply and the second shows that
  // the loop still accepts.
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  Client first(server.path());
  EXPECT_EQ(first.read_line(), "<end>");
  ASSERT_TRUE(server.settles_at(0));
  Client second(server.path());
  EXPECT_EQ(second.call(ping), pong);
}

TEST(ControlServer, TrimsTheLineBufferAfterALargeRequest) {
  // 1 << 20 is 1,048,576 bytes, sixteen times the 65,536 that may be kept, so the trim has to
  // happen.
  std::string line(1 << 20, 'x');
  reset_control_line_buffer(line);
  EXPECT_TRUE(line.empty());
  EXPECT_LE(line.capacity(), control_line_buffer_keep);

  std::string small;
  small.reserve(1000);
  small = "{}";
  reset_control_line_buffer(small);
  EXPECT_TRUE(small.empty());
  EXPECT_GE(small.capacity(), 1000u) << "a buffer of normal size is kept for the next line";

  ServerFixture server;
  server.start();
  Client client(server.path());
  const std::string large = R"({"id":1,"method":"ping","params":{"pad":")" + std::string(1 << 20, 'p') + "\"}}";
  EXPECT_EQ(client.call(large), pong);
  // The same connection must go on working after its buffer was trimmed.
  EXPECT_EQ(client.call(ping), pong);
}

TEST(ControlServer, PausesWhenAcceptKeepsFailing) {
  testing::TempDir dir;
  auto socket = unix_stream_socket();
  auto address = unix_address(dir.file("s.sock"));
  ASSERT_EQ(::bind(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
  ASSERT_EQ(::listen(socket->get(), 4), 0);
  // A listening socket that is shut down fails every accept at once.
  ::shutdown(socket->get(), SHUT_RDWR);

  // Declared before the watchdog, which refers to it: locals are destroyed in reverse order, so
  // the watchdog is joined first.
  std::stop_source stop;
  std::vector<std::chrono::milliseconds> pauses;
  testing::AcceptLoopOptions options;
  options.pause = [&](std::chrono::milliseconds time) {
    pauses.push_back(time);
    // The loop runs on this test's own thread, so pauses needs no lock. The exact comparison at
    // the end also checks that no fourth pause follows the stop.
    if (pauses.size() == 3) stop.request_stop();
  };
  // Without the pause the loop would spin for ever: stop it after a while, so the test fails.
  std::jthread watchdog([&stop](std::stop_token done) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock guard(mutex);
    // The predicate is constantly false, so this ends either after io_limit or as soon as the
    // watchdog itself is asked to stop. The second request_stop on a finished loop has no effect.
    wake.wait_for(guard, done, io_limit, [] { return false; });
    stop.request_stop();
  });
  testing::accept_control_connections_until(socket->get(), std::make_shared<FakeApi>(), stop.get_token(), options);
  watchdog.request_stop();
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, control_accept_retry_pause));
}

// The peer checks need processes of their own: a child of another user, and a child running
// /bin/sh. Between fork and exec the child makes only async-signal-safe calls.

int wait_child(pid_t child) {
  // Returns the exit code, or 100 plus the signal number for a child that was killed: SIGKILL,
  // number 9, gives 109, which cannot be mistaken for the small codes the children use.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(ControlServer, ClosesAPeerOfAnotherUserWithoutAReply) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  ServerFixture server;
  server.start();
  // Let uid 65534 reach the socket, so that only the server's own check stands in its way.
  ASSERT_EQ(::chmod(server.dir().path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(server.path().c_str(), 0777), 0);
  // Built before the fork, since the child may not allocate memory or format an error text.
  const auto address = unix_address(server.path());
  ASSERT_TRUE(address);

  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters: groups are dropped while the child is still root, because after the user
    // id has changed it may no longer alter them.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(2);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) ::_exit(3);
    const char request[] = "{\"id\":1,\"method\":\"ping\"}\n";
    // The size leaves out the literal's closing NUL. MSG_NOSIGNAL turns a closed peer into an
    // error return; otherwise SIGPIPE would kill the child and wait_child would report 113.
    if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) < 0) ::_exit(0);  // already closed
    char byte;
    // Closed without a word: the end of the stream (or a reset, as the request was unread).
    const ssize_t got = ::read(fd, &byte, 1);
    ::_exit(got > 0 ? 1 : 0);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(wait_child(child), 0) << "1: the peer got a reply; 2, 3: the child could not set itself up";
  EXPECT_TRUE(server.api().calls().empty());
  EXPECT_TRUE(server.settles_at(0));
}

TEST(ControlServer, ARunningProgramReplacedOnDiskStillNamesItsPath) {
  // What the kernel reports once the file of a running program was replaced by an update.
  tv::testing::TempDir dir;
  const std::string program = dir.file("tessaravine");
  std::filesystem::copy_file("/bin/sleep", program);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string exe = fmt::format("/proc/{}/exe", child);
  // Wait until the child runs the copy, then replace it as an update would.
  for (int i = 0; i < 200 && sys::readlink(exe).value_or("") != program; ++i) ::usleep(10000);
  if (sys::readlink(exe).value_or("") != program) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    GTEST_SKIP() << "programs cannot run from the temporary folder here";
  }
  EXPECT_EQ(sys::program_path(exe).value_or(""), program) << "before the update";
  // Removing and copying gives the path a new file, while the child goes on running the old one,
  // now without a name. Writing into the running file instead would fail with ETXTBSY.
  std::filesystem::remove(program);
  std::filesystem::copy_file("/bin/sleep", program);
  // Both reads come before the kill, as the link can no longer be resolved once the process has
  // ended.
  const auto reported = sys::readlink(exe);
  const auto path = sys::program_path(exe);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(reported);
  EXPECT_EQ(*reported, program + " (deleted)");
  EXPECT_EQ(path.value_or(""), program);
}

TEST(ControlServer, TrustsItsOwnProgramButNotAShell) {
  ServerFixture server;
  const auto address = unix_address(server.path());
  ASSERT_TRUE(address);
  int to_parent[2];
  ASSERT_EQ(::pipe2(to_parent, O_CLOEXEC), 0);

  // The child connects, then becomes /bin/sh with the socket as descriptor 3. The server
  // starts only once the shell runs, so it judges the peer by the shell's program.
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) ::_exit(3);
    // Copies at 50 or above keep the two dup2 calls from overwriting each other's source, should
    // either descriptor already be 3 or 4. Descriptors made by dup2 lack close-on-exec, so the
    // shell inherits them.
    const int socket_high = ::fcntl(fd, F_DUPFD, 50);
    const int pipe_high = ::fcntl(to_parent[1], F_DUPFD, 50);
    if (socket_high < 0 || pipe_high < 0 || ::dup2(socket_high, 3) != 3 || ::dup2(pipe_high, 4) != 4) ::_exit(4);
    ::execl("/bin/sh", "sh", "-c",
            "printf '%s\\n' '{\"id\":1,\"method\":\"open\",\"params\":{}}' >&3; echo ready >&4; "
            "IFS= read -r reply <&3; printf '%s\\n' \"$reply\" >&4",
            static_cast<char*>(nullptr));
    ::_exit(5);
  }
  ASSERT_GT(child, 0);
  ::close(to_parent[1]);
  // With the parent's writing end closed, a child that dies early shows up as the end of the pipe
  // instead of a wait until the deadline.
  LineReader from_child(to_parent[0]);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + io_limit;
  ASSERT_TRUE(from_child.read_line(line, LineReader::no_limit, deadline));
  // The shell sends its request before it writes "ready", so the request is already queued when
  // the server starts.
  ASSERT_EQ(line, "ready\n");
  server.start();
  ASSERT_TRUE(from_child.read_line(line, LineReader::no_limit, deadline));
  EXPECT_EQ(line, R"({"id":1,"error":{"message":"'open' is turned off in Tessaravine Settings, Agent permissions. Ask )"
                  R"(the user to turn it on.","code":"permissionDenied","action":"open"}})"
                  "\n");
  EXPECT_EQ(wait_child(child), 0);
  ::close(to_parent[0]);

  Client own(server.path());
  EXPECT_EQ(own.call(R"({"id":2,"method":"window","params":{"action":"show"}})"),
            R"({"id":2,"error":{"message":"There is no tab t9.","code":"noSuchTab"}})")
      << "the window method ran: this test program is trusted";
  // The shell's open is absent: it was refused before handle.
  EXPECT_EQ(server.api().calls(), std::vector{ControlMethod::Window});
}

}  // namespace
}  // namespace tv
