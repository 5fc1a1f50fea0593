#pragma once
// The update jobs: the check, the download with its progress, the install with the restart,
// and the updater they are built on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/framework/package_install.h"
#include "app/framework/updater.h"
#include "app/shell/shell.h"
#include "core/base/control_error.h"

namespace tv::app {

// What the updater is built from: the built-in configuration, unless a test replaced it.
[[nodiscard]] tvfw::UpdaterConfig updater_config();
// Replaces the configuration for the rest of the process (tests; the real program only through
// its test seam). None goes back to the built-in one.
void set_updater_config_for_tests(std::optional<tvfw::UpdaterConfig> config);

[[nodiscard]] tvfw::Result<tvfw::Updater> build_updater();

// Logs each `updateState` message for the end-to-end tests, only while their update seam is on
// (TESSARAVINE_TEST_UPDATER, in builds with the test seams).
void report_update_state_for_tests(const Json& message);

// The updater's failure as the page tells failures apart.
[[nodiscard]] UpdaterError updater_error(const tvfw::UpdateError& error);

// Sets the busy flag and starts the check job; refused with the already-running text when a
// check or download runs.
[[nodiscard]] std::expected<void, ControlError> start_update_check(const std::shared_ptr<Shell>& shell, bool by_user);

// The check job's body (the caller set the busy flag; it is cleared at the end).
void check_for_update(Shell& shell, bool by_user);

// Starts the download job for `update` (the caller set the busy flag).
[[nodiscard]] bool spawn_update_download(const std::shared_ptr<Shell>& shell, OfferedUpdate update);

// The download steps: progress, the verified package kept on disk and in the shell, "ready".
// Clears no busy flag.
void download_update(Shell& shell, const OfferedUpdate& update);

// When the download sends its progress: at least a quarter second and one per cent after the
// last one sent.
class ProgressGate {
 public:
  explicit ProgressGate(std::chrono::steady_clock::time_point start) : last_time_(start) {}
  [[nodiscard]] bool should_send(double progress, std::chrono::steady_clock::time_point now);

 private:
  std::chrono::steady_clock::time_point last_time_;
  double last_progress_ = 0.0;
};

// Where an install goes and how the new program starts.
struct InstallTarget {
  std::string install_dir;        // the folder that holds the running program
  std::vector<std::string> args;  // the program's own arguments
};
// The running program's folder and arguments.
[[nodiscard]] std::optional<InstallTarget> running_install_target();

// Verifies the package again, extracts and checks it beside the install folder, runs the quit
// work (unless `at_start`: no tab is open yet), swaps it in, removes the pending files and
// starts the new program. Returns only when that failed: the install folder is as it was,
// `exiting` is cleared and the state is "error" with the code "failed".
void install_update(Shell& shell, const OfferedUpdate& update, const std::vector<std::uint8_t>& package, bool at_start,
                    const std::optional<InstallTarget>& target = running_install_target());

// The quit work before an install, through the one function the document shell offers for it.
void prepare_quit_for_install(Shell& shell);

// Whether `version` is newer than the running one (major, minor, patch, pre-release, build).
[[nodiscard]] bool newer_than_running(const std::string& version);

}  // namespace tv::app
