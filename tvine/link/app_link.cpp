/*
 * Runs control methods against the app and turns the ways a call can fail into a CliError.
 * call_app uses the connection kept in the link, or gets one by connecting and, if nobody listens,
 * starting the app and polling for its socket. attempt_call moves that connection into a worker
 * thread and puts it back only after a complete reply. When the connection broke instead, call_app
 * decides from the stage of the break and the method whether to repeat. The error code travels
 * beside the result in a thread-local, so it must be read on the thread that made the call.
 */
#include "tvine/link/app_link.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "core/base/channel.h"
#include "core/base/instance.h"
#include "core/base/paths.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"

extern char** environ;

namespace tv::cli {

namespace {

// Written only on the caller's thread: the worker hands its error back through the channel, and
// attempt_call stores the code after receiving it.
thread_local std::optional<std::string> last_code;

constexpr std::string_view closed_text = "Tessaravine closed the connection.";
constexpr std::string_view no_display_text =
    "Tessaravine is not running, and tvine cannot start it without a display (DISPLAY or WAYLAND_DISPLAY).";

// The view points into the environment itself, so it is valid only until that variable changes. A
// set but empty variable gives an empty view, not nullopt.
std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (auto value = env(name); value && !value->empty()) return true;
  }
  return false;
}

// Goes through a double so that fractions survive: 300 ms gives "0.3", where whole seconds would
// give 0.
std::string seconds_text(std::chrono::milliseconds duration) {
  return fmt::format("{}", std::chrono::duration_cast<std::chrono::duration<double>>(duration).count());
}

// The method as a broken connection's message names it: "editor replace" for an editor op.
std::string method_text(std::string_view method, const Json& params) {
  if (method == "editor" && params.is_object()) {
    if (auto op = params.find("op"); op != params.end() && op->is_string()) {
      return fmt::format("editor {}", op->get<std::string>());
    }
  }
  return std::string(method);
}

std::optional<ControlClient> try_connect(const AppLink& link, std::chrono::milliseconds timeout) {
  // Any error (a socket of another user included) counts as nobody listening: starting the app
  // then reports what is wrong, or finds the channel it makes.
  auto connected = connect_control_socket(link.instance, timeout);
  // Two layers: an error outside, an empty value inside. Both become nullopt.
  if (!connected || !*connected) return std::nullopt;
  return std::move(**connected);
}

std::expected<ControlClient, CliError> connect_or_start(const AppLink& link) {
  if (auto client = try_connect(link, link.limits.connect)) return std::move(*client);

  const auto program = find_app_program(link.app_folder);
  if (!program) {
    return std::unexpected(failure(fmt::format("The Tessaravine program was not found in {}.", link.app_folder)));
  }
  if (!has_display()) return std::unexpected(failure(std::string(no_display_text)));
  // Success means only that the process was created. A program that exits at once is noticed when
  // the deadline below passes.
  if (auto started = spawn_app(*program); !started) {
    return std::unexpected(failure(fmt::format("Cannot start {}: {}", *program, format_os_error(started.error()))));
  }

  const auto deadline = std::chrono::steady_clock::now() + link.limits.start_wait;
  for (;;) {
    // Tested before each connect, so the last round may overrun: with the defaults, a connect
    // begun just before 10 s can add its 500 ms and the 100 ms pause.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(
          failure(fmt::format("Tessaravine did not start within {} s.", seconds_text(link.limits.start_wait))));
    }
    if (auto client = try_connect(link, link.limits.start_connect)) return std::move(*client);
    std::this_thread::sleep_for(link.limits.start_poll);
  }
}

// The connection travels back with the result, because the worker owns it during the call and the
// link can reuse it only if it is returned.
struct CallOutcome {
  std::expected<Json, CallError> result;
  ControlClient connection;
};

// What one attempt of the call led to.
struct Attempt {
  std::optional<std::expected<Json, CliError>> done;  // set when the call is over
  bool broken_on_send = false;                        // otherwise broken after sending
};

Attempt attempt_call(AppLink& link, std::string_view method, const Json& params) {
  auto [sender, receiver] = make_channel<CallOutcome>();
  // The link must hold a connection here. The reset matters because a moved-from optional still
  // counts as set, and call_app would take it for a live connection.
  ControlClient connection = std::move(*link.connection);
  link.connection.reset();
  // The worker owns copies of the method and the parameters: after a timeout it outlives this
  // function, and a view or reference would dangle.
  const bool started = spawn_named_thread(
      "tvine-call", [sender = std::move(sender), connection = std::move(connection), method = std::string(method),
                     params]() mutable {
        auto result = control_call(connection, method, params);
        (void)sender.send(CallOutcome{std::move(result), std::move(connection)});
      });
  // The connection was moved into the thread's function and is lost with it, so the link stays
  // empty and the next call connects anew.
  if (!started) {
    return Attempt{.done = std::unexpected(failure(fmt::format(
                       "tvine could not start the call of {}: the system has no thread for it. Nothing was sent.",
                       method))),
                   .broken_on_send = false};
  }

  RecvStatus status = RecvStatus::Ok;
  auto outcome = receiver.recv_for(link.limits.answer, &status);
  if (!outcome) {
    // The worker is left to finish alone and its late result is dropped. As its connection never
    // returns to the link, a late answer cannot be taken for the answer to a later call.
    if (status == RecvStatus::Timeout) {
      return Attempt{.done = std::unexpected(failure(fmt::format(
                         "Tessaravine did not answer within {} s (method {}). It may still run it: check the result "
                         "before you try again.",
                         seconds_text(link.limits.answer), method))),
                     .broken_on_send = false};
    }
    // The worker ended without a word (it cannot, short of a crash in the call): as a
    // connection that broke after sending.
    return Attempt{.done = std::nullopt, .broken_on_send = false};
  }
  if (outcome->result) {
    link.connection = std::move(outcome->connection);
    Json result = std::move(*outcome->result);
    if (result.is_null()) result = Json{{"ok", true}};
    return Attempt{.done = std::expected<Json, CliError>(std::in_place, std::move(result)), .broken_on_send = false};
  }
  CallError& error = outcome->result.error();
  // An error reply is still a complete answer, so the connection is kept just as after a success.
  if (error.stage == CallStage::ErrorReply) {
    set_error_code(error.code);
    link.connection = std::move(outcome->connection);
    return Attempt{.done = std::unexpected(failure(std::move(error.message))), .broken_on_send = false};
  }
  // The connection goes with the outcome.
  return Attempt{.done = std::nullopt, .broken_on_send = error.stage == CallStage::Send};
}

}  // namespace

std::string app_folder_from(std::optional<std::string_view> app_dir_env, const std::optional<std::string>& program) {
  if (app_dir_env && !trim(*app_dir_env).empty()) return std::string(*app_dir_env);
  if (program) {
    if (auto parts = split_folder_name(*program)) return parts->first;
  }
  return "";
}

AppLink make_app_link() {
  // The link to the running binary, so the result does not depend on how tvine was named on its
  // command line or on PATH.
  const auto program = sys::program_path("/proc/self/exe");
  AppLink link;
  link.app_folder =
      app_folder_from(env("TESSARAVINE_APP_DIR"), program ? std::optional<std::string>(*program) : std::nullopt);
  link.instance = instance_name_from({}, env("TESSARAVINE_INSTANCE"));
  return link;
}

const std::optional<std::string>& last_error_code() {
  return last_code;
}

void set_error_code(std::optional<std::string> code) {
  last_code = std::move(code);
}

// Whatever is not listed counts as changing something, so a new method is not repeated after it
// was sent until it is added here.
bool is_read_only_call(std::string_view method, const Json& params) {
  if (method == "resolveTab" || method == "listTabs" || method == "getSettings") return true;
  if (method != "editor" || !params.is_object()) return false;
  const auto op = params.find("op");
  if (op == params.end() || !op->is_string()) return false;
  const auto& name = op->get_ref<const std::string&>();
  return name == "read" || name == "outline" || name == "getSelection";
}

std::optional<std::string> find_app_program(std::string_view folder) {
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  for (std::string_view name : {"Tessaravine", "tessaravine"}) {
    std::string path = join_path(folder, name);
    // The regular-file test is needed because folders usually carry execute bits too. 0111 accepts
    // the bit of owner, group or others, so spawning may still be refused for this user.
    if (auto st = sys::stat(path); st && S_ISREG(st->st_mode) && (st->st_mode & 0111) != 0) return path;
  }
  return std::nullopt;
}

IoResult<pid_t> spawn_app(const std::string& program) {
  // c_str() would end at the NUL and a different, shorter path would be run.
  if (sys::has_nul(program)) return std::unexpected(IoError::from_errno(EINVAL));
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int e = posix_spawn_file_actions_init(&actions); e != 0) return std::unexpected(IoError::from_errno(e));
  if (int e = posix_spawnattr_init(&attributes); e != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(IoError::from_errno(e));
  }
  int error = 0;
  // Keeps the first error. The spawn functions return their error number instead of setting errno,
  // and later steps still run, so cleanup stays in one place below.
  const auto step = [&](int e) {
    if (error == 0) error = e;
  };
  step(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
  step(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0));
  step(posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0));
  // A session of its own: killing tvine's process group (as an MCP client does when it stops
  // the server) must not take the app with it. The app starts with no signal blocked or
  // ignored, whatever tvine's caller gave tvine.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  step(posix_spawnattr_setsigmask(&attributes, &none));
  step(posix_spawnattr_setsigdefault(&attributes, &all));
  // Without these flags the mask and the default set stored above would have no effect.
  step(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

  pid_t pid = -1;
  if (error == 0) {
    std::string background = "--background";
    char* argv[] = {const_cast<char*>(program.c_str()), background.data(), nullptr};
    // posix_spawn, not posix_spawnp: the program is named by its absolute path, never found
    // through PATH.
    error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::unexpected(IoError::from_errno(error));

  // The app outlives tvine, but while tvine runs (an MCP server for hours) an app that quits
  // must not stay behind as a zombie.
  (void)spawn_named_thread("tvine-reaper", [pid] {
    int status = 0;
    (void)sys::retry_on_eintr([&] { return ::waitpid(pid, &status, 0); });
  });
  return pid;
}

std::expected<Json, CliError> call_app(AppLink& link, std::string_view method, const Json& params) {
  // Cleared before connecting, so a call that fails without an error reply leaves no code from an
  // earlier one.
  set_error_code(std::nullopt);
  bool repair_left = true;
  for (;;) {
    if (!link.connection) {
      auto connected = connect_or_start(link);
      if (!connected) return std::unexpected(connected.error());
      link.connection = std::move(*connected);
    }
    Attempt attempt = attempt_call(link, method, params);
    if (attempt.done) return std::move(*attempt.done);

    const bool read_only = is_read_only_call(method, params);
    // At most two attempts. A break while sending allows a repeat of any method, a later break
    // only of a read-only one. The repeat goes through connect_or_start and may start the app
    // again.
    if (repair_left && (attempt.broken_on_send || read_only)) {
      repair_left = false;
      continue;
    }
    if (attempt.broken_on_send || read_only) return std::unexpected(failure(std::string(closed_text)));
    // Also reached on the second attempt: an "open" that first broke while sending is repeated,
    // and if it then breaks after sending it ends here.
    return std::unexpected(failure(fmt::format(
        "Tessaravine closed the connection during {}, so it may have run. Check the result before you try again.",
        method_text(method, params))));
  }
}

}  // namespace tv::cli
