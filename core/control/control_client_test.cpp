/*
 * Tests the client end of the control protocol over real Unix sockets, first the connecting and
 * then single calls. A connect result has two layers: the outer one fails for an error that ends
 * the attempt, and the inner one is empty when the time ran out. The call tests put a
 * `ControlTestServer` or a bare listener in a `TempDir`, connect with `connect_or_fail`, and
 * compare what `control_call` returns. A server handler gives back the raw reply bytes, line end
 * included, or nothing to close the connection unanswered.
 */
#include "core/control/control_client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/control/control_channel.h"
#include "core/control/unix_socket.h"
#include "core/testing/control_test_server.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using testing::ControlTestServer;
using testing::TempDir;

// Turns both an error and a timeout into an exception, because a gtest `ASSERT_` macro cannot be
// used in a function that returns a value. The expected owner is our own effective uid, as the
// servers used with it run in this process.
ControlClient connect_or_fail(const std::string& path) {
  auto result = connect_control_socket_at(path, 1s, ::geteuid());
  if (!result || !*result) throw std::runtime_error("cannot connect to the test server");
  return std::move(**result);
}

// A socket listening at `path`, or an invalid descriptor when that fails (usable in a forked
// child, where no test assertion may run).
UniqueFd listen_at(const std::string& path) {
  auto address = unix_address(path);
  auto socket = unix_stream_socket();
  // Both results are checked before either is dereferenced. The backlog lets a client finish
  // connecting although nobody accepts, which the tests with a bare listener depend on.
  if (!address || !socket ||
      ::bind(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(socket->get(), 4) != 0) {
    return UniqueFd();
  }
  return std::move(*socket);
}

// The path does not exist for the first second, so the 3 s limit leaves room for the client to
// keep trying and then succeed.
TEST(ControlConnect, RetriesUntilTheServerListens) {
  TempDir dir;
  const std::string path = dir.file("control.sock");
  // Declared before the thread that fills it, so that it outlives the thread; empty until the
  // listener is due.
  std::optional<ControlTestServer> server;
  std::thread late([&] {
    std::this_thread::sleep_for(1s);
    server.emplace(path, [](const std::string&) {
      return std::string(R"({"id":1,"result":"pong"})"
                         "\n");
    });
  });
  auto result = connect_control_socket_at(path, 3s, ::geteuid());
  // Joined before the first assertion: a failing `ASSERT_TRUE` returns, and destroying a thread
  // that is still joinable would terminate the program.
  late.join();
  ASSERT_TRUE(result) << result.error().display();
  ASSERT_TRUE(*result) << "timed out";
  EXPECT_EQ(control_call(**result, "ping", Json::object()), Json("pong"));
}

// Running out of time is not an error: the outer result holds a value and the inner one is empty.
TEST(ControlConnect, TimesOutWhileNobodyListens) {
  TempDir dir;
  const std::string missing = dir.file("missing.sock");
  const std::string stale = dir.file("stale.sock");
  {
    // A socket file whose listener has gone: connecting is refused.
    auto address = unix_address(stale);
    auto socket = unix_stream_socket();
    // `bind` alone creates the file. It stays behind when the descriptor is closed, and no
    // `listen` ever ran on it.
    ASSERT_EQ(::bind(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
  }
  for (const auto& [path, timeout] : {std::pair{missing, 3000ms}, std::pair{stale, 300ms}}) {
    const auto start = std::chrono::steady_clock::now();
    auto result = connect_control_socket_at(path, timeout, ::geteuid());
    ASSERT_TRUE(result) << path << ": " << result.error().display();
    EXPECT_FALSE(*result) << path;
    // Only the lower bound is checked, so a slow machine cannot fail the test, while giving up
    // early does.
    EXPECT_GE(std::chrono::steady_clock::now() - start, timeout) << path;
  }
}

// The long limit is never measured. Had the client retried these paths until time ran out, the
// outer result would hold a value and the expectation would fail.
TEST(ControlConnect, OtherFailuresReturnAtOnce) {
  const std::string too_long = "/tmp/" + std::string(100, 'x');
  // The length is given because the constructor would otherwise stop at the NUL and yield
  // "/tmp/a": 6 characters, the NUL and "b" make 8.
  const std::string with_nul("/tmp/a\0b", 8);
  for (const auto& path : {too_long, with_nul}) {
    auto result = connect_control_socket_at(path, 60s, ::geteuid());
    EXPECT_FALSE(result) << path;
  }
}

// A socket served by uid 65534, from a child that drops root. Without root the peer's uid
// cannot differ from ours, so the check runs against an expected uid that is not ours.
TEST(ControlConnect, RefusesASocketOfAnotherUser) {
  TempDir dir;
  const std::string path = dir.file("control.sock");
  if (::geteuid() != 0) {
    ControlTestServer server(path, [](const std::string&) { return std::string("{}\n"); });
    // The server runs under our uid, so expecting the next one gives a mismatch without any
    // privilege.
    auto result = connect_control_socket_at(path, 3s, ::geteuid() + 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), foreign_socket_text);
    return;
  }
  // The child creates the socket file after it has dropped root, so the directory must belong to
  // its new uid.
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  // `ready` tells the parent that the child listens; `stop` keeps the child, and with it the
  // socket, alive until the parent closes its write end.
  int ready[2];
  int stop[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child's own copy of the write end would keep its read from ever seeing the end.
    ::close(stop[1]);
    ::close(ready[0]);
    // The group goes first, since a process that has given up root may no longer change it.
    // `_exit` skips the exit handlers and buffered output inherited from the test program.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    const UniqueFd socket = listen_at(path);
    if (!socket) ::_exit(3);
    (void)::write(ready[1], "r", 1);
    char byte;
    (void)::read(stop[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  char byte = 0;
  // The parent has closed its own write end, so a child that exits early makes this read return 0
  // instead of blocking.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not listen";
  auto result = connect_control_socket_at(path, 3s, ::geteuid());
  ::close(stop[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Asserted only after the child has been reaped, so a failure here leaves no process behind.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), foreign_socket_text);
  // Status 2 would mean that dropping root failed, 3 that listening failed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ControlConnect, FindsTheInstanceSocketUnderTmpdir) {
  TempDir dir;
  // Set before the claim, so that claiming and connecting look in the same directory.
  testing::ScopedEnv tmpdir("TMPDIR", dir.path());
  auto claim = claim_control_channel("work");
  ASSERT_TRUE(claim && std::holds_alternative<ControlChannelOwner>(*claim));
  auto result = connect_control_socket("work", 1s);
  ASSERT_TRUE(result && *result);
  // Only "work" was claimed, so this attempt has to end empty after 100 ms and must not reach that
  // socket.
  auto other = connect_control_socket(std::nullopt, 100ms);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other) << "the unnamed instance has no socket";
}

// Ids count up from 1 within one client and start again at 1 for the next. The replies all carry
// id 0, which the client accepts.
TEST(ControlCall, SendsNumberedRequestLines) {
  TempDir dir;
  ControlTestServer server(dir.file("control.sock"), [](const std::string&) {
    return std::string(R"({"id":0,"result":true})"
                       "\n");
  });
  {
    auto client = connect_or_fail(dir.file("control.sock"));
    EXPECT_EQ(control_call(client, "ping", Json::object()), Json(true));
    EXPECT_EQ(control_call(client, "open", Json::object({{"paths", {"/a b/\xC3\xA4.md"}}, {"focus", true}})),
              Json(true));
  }
  auto again = connect_or_fail(dir.file("control.sock"));
  EXPECT_EQ(control_call(again, "ping", Json::object()), Json(true));
  // Compared as text, which also fixes the member order and shows that the two UTF-8 bytes of the
  // path are sent unescaped.
  EXPECT_EQ(server.lines(),
            (std::vector<std::string>{
                R"({"id":1,"method":"ping","params":{}})",
                "{\"id\":2,\"method\":\"open\",\"params\":{\"paths\":[\"/a b/\xC3\xA4.md\"],\"focus\":true}}",
                R"({"id":1,"method":"ping","params":{}})",
            }));
}

TEST(ControlCall, ReadsEachKindOfReply) {
  using Result = std::expected<Json, CallError>;
  // Builds an expected failure that did not come from the time limit, hence the final `false`.
  auto failed = [](std::string message, std::optional<std::string> code, CallStage stage) {
    return Result(std::unexpect, CallError{std::move(message), std::move(code), stage, false});
  };
  struct Case {
    const char* what;
    std::optional<std::string> reply;  // none: the server closes without answering
    Result expected;
  };
  // The rows fix how lenient the client is. A reply that is valid JSON but no object counts as a
  // null result. An `error` member of any type, even null, makes the call fail, and a message that
  // is absent or not a string becomes "Unknown error.". Failures reported by the server have stage
  // `ErrorReply`; a line that cannot be read as JSON, or no line at all, has stage `Receive`.
  const std::vector<Case> cases{
      {"result",
       R"({"id":1,"result":{"b":1,"a":[2]}})"
       "\n",
       Json::parse(R"({"b":1,"a":[2]})")},
      {"no result",
       R"({"id":1})"
       "\n",
       Json(nullptr)},
      {"CR LF line", "{\"id\":1,\"result\":5}\r\n", Json(5)},
      {"id not compared",
       R"({"id":99,"result":5})"
       "\n",
       Json(5)},
      {"array reply", "[1,2]\n", Json(nullptr)},
      {"string reply", "\"x\"\n", Json(nullptr)},
      {"error with code",
       R"({"id":1,"error":{"message":"x","code":"noSuchTab"}})"
       "\n",
       failed("x", "noSuchTab", CallStage::ErrorReply)},
      {"error without code",
       R"({"id":1,"error":{"message":"x"}})"
       "\n",
       failed("x", std::nullopt, CallStage::ErrorReply)},
      {"error as a string",
       R"({"id":1,"error":"boom"})"
       "\n",
       failed("Unknown error.", std::nullopt, CallStage::ErrorReply)},
      {"error null",
       R"({"error":null})"
       "\n",
       failed("Unknown error.", std::nullopt, CallStage::ErrorReply)},
      {"members of other types",
       R"({"error":{"message":5,"code":7}})"
       "\n",
       failed("Unknown error.", std::nullopt, CallStage::ErrorReply)},
      {"code without message",
       R"({"error":{"code":"editorTimeout"}})"
       "\n",
       failed("Unknown error.", "editorTimeout", CallStage::ErrorReply)},
      {"error wins over result",
       R"({"result":1,"error":{"message":"x"}})"
       "\n",
       failed("x", std::nullopt, CallStage::ErrorReply)},
      {"closed without reply", std::nullopt,
       failed("The app closed the connection.", std::nullopt, CallStage::Receive)},
      {"not UTF-8", "{\"result\":\"\xFF\"}\n",
       failed("The reply is not valid UTF-8.", std::nullopt, CallStage::Receive)},
      {"not JSON", "nope\n",
       failed("The reply is not JSON: parse error at line 1, column 2: syntax error while parsing value - invalid "
              "literal; last read: 'no'",
              std::nullopt, CallStage::Receive)},
  };
  for (const auto& c : cases) {
    // Each row gets its own directory, server and connection, so a row that closes the connection
    // cannot affect the next.
    TempDir dir;
    ControlTestServer server(dir.file("control.sock"), [&](const std::string&) { return c.reply; });
    auto client = connect_or_fail(dir.file("control.sock"));
    EXPECT_EQ(control_call(client, "ping", Json::object()), c.expected) << c.what;
  }
}

TEST(ControlCall, ReplyTimeLimitEndsTheWait) {
  TempDir dir;
  std::promise<void> release;
  // Shared, because the handler keeps its own copy of the future, and a plain `std::future` cannot
  // be copied.
  auto released = release.get_future().share();
  ControlTestServer server(dir.file("control.sock"), [released](const std::string&) {
    released.wait();
    return std::optional<std::string>();
  });
  auto client = connect_or_fail(dir.file("control.sock"));
  client.set_reply_time_limit(200ms);
  auto result = control_call(client, "ping", Json::object());
  // Released before the assertions: an early return would otherwise tear down the server while its
  // handler still waits.
  release.set_value();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().timed_out);
  EXPECT_EQ(result.error().stage, CallStage::Receive);
  EXPECT_EQ(result.error().message, "The app did not answer within 0.2 seconds.");
}

TEST(ControlCall, ReplyTimeLimitAlsoBoundsARequestTheServerDoesNotRead) {
  // A process that listens but never reads: the request fills the socket and the send waits.
  TempDir dir;
  const std::string path = dir.file("control.sock");
  const UniqueFd listener = listen_at(path);
  ASSERT_TRUE(listener);
  auto client = connect_or_fail(path);
  client.set_reply_time_limit(200ms);

  // Read before the call starts, because from then on the other thread is using the client.
  const int fd = client.fd();
  auto call = std::async(std::launch::async, [&client] {
    // 4 << 20 is 4194304 characters, meant to be more than the socket buffers take while nobody
    // reads.
    return control_call(client, "open", Json::object({{"paths", {std::string(4 << 20, 'x')}}}));
  });
  const bool ended = call.wait_for(10s) == std::future_status::ready;
  if (!ended) ::shutdown(fd, SHUT_RDWR);  // lets the blocked send go, so the test can end
  // On failure this returns and the future's destructor waits for the call to finish, which is why
  // the shutdown has to come first.
  ASSERT_TRUE(ended) << "the send waited past the time limit";
  const auto result = call.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().timed_out);
  // The stage is what sets this apart from a late reply; the message is the same for both.
  EXPECT_EQ(result.error().stage, CallStage::Send);
  EXPECT_EQ(result.error().message, "The app did not answer within 0.2 seconds.");
}

TEST(ControlCall, SendToAClosedServerIsAnError) {
  TempDir dir;
  const std::string path = dir.file("control.sock");
  const UniqueFd listener = listen_at(path);
  ASSERT_TRUE(listener);
  auto client = connect_or_fail(path);
  {
    // Accepted and closed at the end of the scope, so that the peer is really gone; left in the
    // backlog, the connection would stay open.
    UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);
  }
  // The first send may still land in the buffer of a socket that is being torn down; a large
  // request cannot.
  auto result = control_call(client, "open", Json::object({{"paths", {std::string(1 << 20, 'x')}}}));
  // The failed send must come back as an error; an unhandled SIGPIPE would end the whole test
  // program.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, CallStage::Send);
  EXPECT_FALSE(result.error().message.empty());
}

}  // namespace
}  // namespace tv
