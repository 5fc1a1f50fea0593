/*
 * Starts the program: it readies logger, instance name and language, turns the arguments into file
 * paths and claims the control channel before it builds a window. A process that hands its files
 * to another instance returns at that point and never builds the application. What the early steps
 * find is gathered in one startup state, which then moves into the setup callback. The
 * configuration context is made on a thread of its own, which has ended before the application is
 * built from it.
 */
#include "app/start/entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "app/config/app_context.h"
#include "app/editor/editor.h"
#include "app/framework/clipboard.h"
#include "app/framework/dialogs.h"
#include "app/framework/opener.h"
#include "app/spell/enchant_checker.h"
#include "app/start/process_logger.h"
#include "app/start/setup.h"
#include "app/start/startup_control.h"
#include "app/start/system_language.h"
#include "app/start/test_hooks.h"
#include "app/window/menu_actions.h"
#include "app/window/run_events.h"
#include "app/window/window_events.h"
#include "core/base/fatal.h"
#include "core/base/instance.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib";
// In bytes: 8 * 1024 * 1024 is 8388608. The error text in `context_on_large_stack` names the same
// size.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

bool is_file_argument(std::string_view arg) {
  // A bare "--" counts as an option too, but a single dash does not: "-a.md" is taken as a file.
  return !(arg.size() >= 2 && arg.starts_with("--"));
}

std::string working_folder() {
  std::vector<char> buffer(4096);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    // ERANGE means that the buffer is too small, and any other error gives up with an empty name.
    // Doubling from 4096 ends at 2097152 bytes, for a buffer of exactly 1048576 may still grow
    // once.
    if (errno != ERANGE || buffer.size() > (1U << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool has_arg(std::span<const std::string> args, std::string_view wanted) {
  for (const std::string& arg : args) {
    if (arg == wanted) return true;
  }
  return false;
}

// ---- The foreign-package check ------------------------------------------------------------

std::string probe_name() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos =
      since_epoch.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // The process id and the time make it unlikely that two starts, or a file already there, share
  // the name. A clock set before the epoch counts as 0.
  return fmt::format("tessaravine-package-probe-{}-{}.tmp", ::getpid(), nanos);
}

bool probe_seen_in_a_package(const std::string& local_app_data, const std::string& probe) {
  const std::string packages = join_path(local_app_data, "Packages");
  auto folder = sys::open(packages, O_RDONLY | O_DIRECTORY);
  if (!folder) return false;
  // `fdopendir` takes over the descriptor, so its owner releases it here and `closedir` closes it
  // at the end.
  DIR* listing = ::fdopendir(folder->release());
  if (!listing) return false;
  bool hit = false;
  while (dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // For a package folder X this looks for Packages/X/LocalCache/Roaming/ followed by the probe's
    // name.
    if (package_cache_exists(
            join_path(join_path(join_path(join_path(packages, name), "LocalCache"), "Roaming"), probe))) {
      hit = true;
      break;
    }
  }
  ::closedir(listing);
  return hit;
}

// ---- Building the configuration context on its own thread ---------------------------------

struct ContextJob {
  // Empty until the thread has stored something, which tells a missing result from a failure that
  // has a message.
  std::optional<tvfw::Result<tvfw::AppContext>> result;
};

// Has the signature that `pthread_create` asks for. The result goes back through the job, so the
// returned pointer is always null.
void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  if (test_hooks::enabled("fail-context")) {
    job->result.emplace(std::unexpected("a test hook made it fail"));
    return nullptr;
  }
  auto assets = test_hooks::folder_assets();
  // The embedded tables are used only when the test hook gives no folder of assets.
  if (!assets) assets = framework_assets(AssetTable(embedded_asset_data()));
  job->result.emplace(generated_context(std::move(assets)));
  return nullptr;
}

// The context is built on a thread with a large stack: the embedded tables are big.
tvfw::AppContext context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread{};
  const int created = pthread_create(&thread, &attributes, &build_context, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal_error("unable to create thread with 8MiB stack");
  // The thread writes into `job` on this function's stack, so it must have ended before the result
  // is read or the function returns.
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    fatal_error(fmt::format("Tessaravine: the generated context failed during its creation: {}",
                            job.result ? job.result->error() : "no result"));
  }
  return std::move(**job.result);
}

}  // namespace

void print_registration_options_notice() {
  std::fputs("Tessaravine: --register and --unregister are for Windows. Linux packages install a .desktop file.\n",
             stdout);
  std::fflush(stdout);
}

std::vector<std::string> collect_args_from(std::span<const std::string> process_args) {
  std::vector<std::string> args;
  // Index 0 is the program's own path.
  for (std::size_t i = 1; i < process_args.size(); ++i) {
    if (!is_valid_utf8(process_args[i])) {
      log::warn(log_target, "The argument {} is not valid UTF-8 and is skipped.", utf8_lossy(process_args[i]));
      continue;
    }
    args.push_back(process_args[i]);
  }
  return args;
}

std::vector<std::string> collect_args() {
  return collect_args_from(process_arguments());
}

bool asks_for_registration(std::span<const std::string> args) {
  return has_arg(args, "--unregister") || has_arg(args, "--register");
}

std::vector<std::string> file_arguments(std::string_view folder, std::span<const std::string> args) {
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (!is_file_argument(arg)) continue;
    // An absolute argument ignores the folder. When the folder is unknown, a relative one goes to
    // the normalization as it is, and whatever that turns down is left out of the list.
    const std::string joined = arg.starts_with('/') ? arg : (folder.empty() ? arg : join_path(folder, arg));
    if (auto normal = normalize_absolute_path(joined)) files.push_back(std::move(*normal));
  }
  return files;
}

bool package_cache_exists(const std::string& path) {
  return sys::stat(path).has_value();
}

void check_foreign_package(std::span<const std::string> args) {
  const char* app_data = std::getenv("APPDATA");
  const char* local_app_data = std::getenv("LOCALAPPDATA");
  // Without both variables there is nothing to compare, and no file is written.
  if (!app_data || !local_app_data) return;
  const std::string probe = probe_name();
  const std::string probe_path = join_path(app_data, probe);
  // The probe is written under APPDATA and then looked for in the packages' own folders. Finding
  // it there means that writes to APPDATA are redirected into a package.
  auto written = sys::open(probe_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!written) return;
  written->reset();
  // The search needs the file to be in place, so it is deleted only afterwards, whether it was
  // found or not.
  const bool hit = probe_seen_in_a_package(local_app_data, probe);
  (void)sys::unlink(probe_path);
  if (!hit) return;
  const char* instance = std::getenv("TESSARAVINE_INSTANCE");
  if (has_arg(args, "--relaunched") || (instance && *instance)) return;
  const auto program = sys::readlink("/proc/self/exe");
  if (!program) return;
  const std::string refusal = fmt::format("Only Windows starts {} through the desktop shell.", *program);
  log::warn(log_target, "{} Tessaravine runs inside the package of the app that started it.", refusal);
}

void run() {
  // Enchant reads its folder from the environment, which may change only while no other thread
  // runs.
  use_own_enchant_folder();
  // 1. The logger, before anything can log.
  install_process_logger();
  // 2. The instance name.
  auto state = std::make_unique<StartupState>();
  state->instance = instance_name();
  // 3. The user-interface language, before anything can show a text.
  const auto system_language = first_preferred_language();
  set_ui_language_german(ui_language_is_german("system", system_language));
  // 4. The registration options.
  const std::vector<std::string> args = collect_args();
  // Decided before the control channel is claimed, so a registration option ends this process
  // without passing files to a running instance, even when files are named beside it.
  if (asks_for_registration(args)) {
    print_registration_options_notice();
    // `_exit` skips the flushing that `exit` would do, so buffered output would be lost without
    // this.
    std::fflush(nullptr);
    ::_exit(1);
  }
  // 5, 6. The files to open.
  state->file_paths = file_arguments(working_folder(), args);
  // 7. The foreign-package check.
  check_foreign_package(args);
  // 8. The control channel: primary, hand-off, or a window without it.
  auto claim = claim_control_channel_for_startup(state->instance, state->file_paths);
  if (!claim) {
    log::warn(log_target, "Cannot start the control channel: {}", claim.error());
  } else if (std::holds_alternative<HandedOff>(*claim)) {
    return;
  } else if (auto* owner = std::get_if<ControlChannelOwner>(&*claim)) {
    *lock(state->control) = std::move(*owner);
  }
  // 9. The window framework.
  tvfw::Builder builder;
  builder.plugin(std::make_shared<tvfw::ClipboardPlugin>())
      .plugin(std::make_shared<tvfw::DialogPlugin>())
      .plugin(std::make_shared<tvfw::OpenerPlugin>());
  // The self-update plugin joins here with the updater.
  register_local_file_scheme(builder);
  builder.invoke_handler(test_hooks::with_page_hooks(&invoke_handler));
  // The callback takes over `state`, which is null in this function from here on: anything that
  // needs it must come earlier. The lambda is `mutable` so that it can pass the state on by move.
  builder.setup(
      [state = std::move(state)](const tvfw::AppHandle& app) mutable { return setup_app(std::move(state), app); });
  builder.on_window_event(test_hooks::with_window_hooks(&on_window_event));
  builder.on_menu_event(test_hooks::with_menu_hooks(&on_menu_event));
  // 10. The configuration context.
  tvfw::AppContext context = context_on_large_stack();
  // Both settings have to be in place before `build` takes the context.
  context.automation = has_arg(args, "--automation");
  context.page_console = test_hooks::enabled("console");
  // 11. The application.
  auto app = builder.build(std::move(context));
  if (!app) {
    log::error(log_target, "Cannot build the application: {}", app.error());
    fatal_error("error while building Tessaravine");
  }
  // 12. The event loop.
  test_hooks::hand_over_start_urls(app->handle());
  app->run(&on_run_event);
}

}  // namespace tv::app
