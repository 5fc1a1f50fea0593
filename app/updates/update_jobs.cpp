/*
 * Runs the update jobs and reports their progress to the page. A check stores the offered release
 * in the shell and in automatic mode may go straight on to the download, which puts the package in
 * memory and on disk; an install verifies that package again, unpacks it and replaces the running
 * program. The flag update_busy lets one check or download run at a time: whoever starts the job
 * takes it, and the job's thread clears it. The status shown to the page has its own lock, which
 * is released before send_state is called.
 */
#include "app/updates/update_jobs.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "app/config/app_config.h"
#include "app/shell/quit.h"
#include "app/start/version.h"
#include "app/updates/install_kind.h"
#include "app/updates/pending_update.h"
#include "app/updates/update_state.h"
#include "core/base/log.h"
#include "core/base/semver.h"
#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/documents/unsaved_store.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::updater";

// Guards config_override, which a test may set while a job's thread reads the configuration.
std::mutex config_mutex;
std::optional<tvfw::UpdaterConfig> config_override;

#if defined(TESSARAVINE_TEST_SEAMS)
// The end-to-end tests' update server: TESSARAVINE_TEST_UPDATER names a JSON file with
// "endpoint", "pubkey" and "caFile". A release build has no such seam.
std::optional<tvfw::UpdaterConfig> seam_config(tvfw::UpdaterConfig config) {
  const char* file = std::getenv("TESSARAVINE_TEST_UPDATER");
  if (file == nullptr || *file == '\0') return std::nullopt;
  const auto text = sys::read_regular_file(file);
  if (!text) return std::nullopt;
  const Json seam = Json::parse(*text, nullptr, false);
  if (!seam.is_object()) return std::nullopt;
  // A key the file leaves out keeps the value of the configuration passed in.
  config.endpoint = seam.value("endpoint", config.endpoint);
  config.pubkey = seam.value("pubkey", config.pubkey);
  if (seam.contains("caFile")) config.ca_file = seam.value("caFile", "");
  return config;
}
#endif

std::string now_rfc3339() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void send_state(Shell& shell) {
  send_to_page(shell.editor, update_state_message(shell));
}

// Reports a failed install. Unlike the failure paths of a check and a download, it touches neither
// the time of the last check nor the progress.
void fail_with(Shell& shell, const UpdaterError& error) {
  {
    auto status = lock(shell.update_status);
    status->state = "error";
    set_update_error(*status, error);
  }
  send_state(shell);
}

// Pre-release identifiers as semantic versioning orders them: numbers by value and below words.
int compare_identifiers(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  if (a.empty()) return 1;  // no pre-release ranks above any
  if (b.empty()) return -1;
  auto split = [](std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    for (;;) {
      const auto dot = text.find('.', at);
      parts.push_back(text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
      if (dot == std::string_view::npos) return parts;
      at = dot + 1;
    }
  };
  const auto pa = split(a);
  const auto pb = split(b);
  // The first differing part decides: "rc.2" is below "rc.10", because "rc" is equal and 2 is less
  // than 10.
  for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
    const bool na = std::all_of(pa[i].begin(), pa[i].end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool nb = std::all_of(pb[i].begin(), pb[i].end(), [](char c) { return c >= '0' && c <= '9'; });
    if (na && nb) {
      // Of two numbers the longer is the larger, and with equal length the text comparison below
      // gives the same order as the values. Nothing is converted, so a long number cannot
      // overflow.
      if (pa[i].size() != pb[i].size()) return pa[i].size() < pb[i].size() ? -1 : 1;
    } else if (na != nb) {
      return na ? -1 : 1;
    }
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  // With all shared parts equal, the shorter list ranks lower: "rc" is below "rc.1".
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

// Gives -1, 0 or 1, or nothing when either text is no semantic version. The parts are compared as
// numbers, so 1.2.0 is below 1.10.0.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto va = parse_semver(a);
  const auto vb = parse_semver(b);
  if (!va || !vb) return std::nullopt;
  for (const auto& [x, y] : {std::pair{va->major, vb->major}, {va->minor, vb->minor}, {va->patch, vb->patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (const int pre = compare_identifiers(va->pre_release, vb->pre_release); pre != 0) return pre;
  // Build metadata decides last, so that two different builds never count as the same.
  if (va->build == vb->build) return 0;
  // An empty build must be settled here, since compare_identifiers ranks empty text highest. For
  // builds it is the other way round: 1.0.0 is below 1.0.0+5.
  if (va->build.empty() || vb->build.empty()) return va->build.empty() ? -1 : 1;
  return compare_identifiers(va->build, vb->build);
}

// The URL and the signature are read from raw_json each time, so an offer restored from disk is
// handled like a fresh one. It fails when the release has no entry for this platform.
tvfw::UpdateResult<tvfw::Release> release_of(const OfferedUpdate& update) {
  return tvfw::release_from_json(update.raw_json, updater_config().platform);
}

OfferedUpdate offered(const tvfw::Release& release) {
  return OfferedUpdate{.version = release.version, .notes = release.notes, .raw_json = release.raw_json};
}

}  // namespace

// An override set by a test wins over everything else. The result is a copy, so callers keep no
// reference to anything under the lock.
tvfw::UpdaterConfig updater_config() {
  {
    std::lock_guard guard(config_mutex);
    if (config_override) return *config_override;
  }
  const auto plugins = plugin_settings();
  const auto& updater = plugins.at("updater");
  tvfw::UpdaterConfig config{
      .endpoint = updater.at("endpoints").at(0).get<std::string>(),
      .pubkey = updater.at("pubkey").get<std::string>(),
      .require_signed_version = updater.at("requireSignedVersion").get<bool>(),
      .current_version = std::string(app_version_text()),
      .platform = tvfw::this_platform(),
  };
#if defined(TESSARAVINE_TEST_SEAMS)
  if (auto seam = seam_config(config)) return *seam;
#endif
  return config;
}

void report_update_state_for_tests(const Json& message) {
#if defined(TESSARAVINE_TEST_SEAMS)
  // Read once, at the first call; a later change of the environment has no effect.
  static const bool on = std::getenv("TESSARAVINE_TEST_UPDATER") != nullptr;
  if (on) log::info("tessaravine_lib::test_hooks", "Update state: {}", message.dump());
#else
  (void)message;
#endif
}

// An empty value brings the real configuration back.
void set_updater_config_for_tests(std::optional<tvfw::UpdaterConfig> config) {
  std::lock_guard guard(config_mutex);
  config_override = std::move(config);
}

// The check, the download and the install each build their own updater and so use the
// configuration as it is at that moment.
tvfw::Result<tvfw::Updater> build_updater() {
  return tvfw::Updater::build(updater_config());
}

UpdaterError updater_error(const tvfw::UpdateError& error) {
  using From = tvfw::UpdateError::Kind;
  using To = UpdaterError::Kind;
  // Kinds without a counterpart become Other; the text is passed on in each case.
  const To kind = error.kind == From::NoUpdate       ? To::NoUpdate
                  : error.kind == From::Unreachable  ? To::Unreachable
                  : error.kind == From::BadSignature ? To::BadSignature
                                                     : To::Other;
  return UpdaterError{.kind = kind, .io = std::nullopt, .text = error.text};
}

// A version that cannot be parsed counts as not newer, and so does the running version itself.
bool newer_than_running(const std::string& version) {
  const auto order = compare_versions(version, updater_config().current_version);
  return order && *order > 0;
}

std::expected<void, ControlError> start_update_check(const std::shared_ptr<Shell>& shell, bool by_user) {
  // Takes the flag for the whole job, including a download that an automatic check goes on to.
  if (shell->update_busy.exchange(true)) {
    return std::unexpected(control_error(ErrorCode::None, translate("native.updates.check_already_running")));
  }
  const bool started =
      spawn_named_thread("tessaravine-update-check", [shell, by_user] { check_for_update(*shell, by_user); });
  if (!started) {
    // No thread exists to clear the flag, so it is given back here.
    shell->update_busy.store(false);
    return std::unexpected(
        control_error(ErrorCode::None,
                      fmt::format("Cannot start the thread tessaravine-update-check: {}", last_thread_start_error())));
  }
  return {};
}

// The caller must already hold update_busy. No branch returns early, so each outcome reaches the
// last line, which clears it.
void check_for_update(Shell& shell, bool by_user) {
  {
    auto status = lock(shell.update_status);
    status->state = "checking";
    status->error.reset();
    status->error_code.reset();
  }
  send_state(shell);
  const auto fail = [&](const tvfw::UpdateError& error) {
    log::warn(log_target, "Update check failed{}: {}", by_user ? " (by the user)" : "", error.text);
    {
      auto status = lock(shell.update_status);
      status->state = "error";
      set_update_error(*status, updater_error(error));
      status->last_check = now_rfc3339();
    }
    send_state(shell);
  };
  auto updater = build_updater();
  if (!updater) {
    fail(tvfw::UpdateError{.kind = tvfw::UpdateError::Kind::Other, .text = updater.error()});
  } else if (auto found = updater->check(); !found) {
    fail(found.error());
  } else if (!*found) {
    {
      auto status = lock(shell.update_status);
      // Wipes what an earlier offer, download or error left in the status, so the page shows none
      // of it beside "upToDate".
      status->progress.reset();
      status->version.reset();
      status->notes.reset();
      status->notes_de.reset();
      status->error.reset();
      status->error_code.reset();
      status->last_check = now_rfc3339();
      status->state = "upToDate";
    }
    send_state(shell);
  } else {
    const OfferedUpdate update = offered(**found);
    log::info(log_target, "Update {} is available.", update.version);
    lock(shell.update_status)->last_check = now_rfc3339();
    set_update_available(shell, update, "available");
    *lock_available_update(shell) = update;
    // A package fetched earlier may belong to another release. Dropping it makes "restart" refuse
    // until this one is downloaded.
    lock_downloaded_update(shell)->reset();
    // A mode that was never chosen is empty and does not equal "automatic", so nothing is fetched
    // without that choice.
    const bool automatic = lock(shell.state)->settings.update_mode == std::optional<std::string>("automatic");
    // An older release is offered, never fetched by itself: going back is the user's choice.
    if (automatic && probe_install_kind(shell) == InstallKind::CanInstall && newer_than_running(update.version)) {
      // Called directly on this thread, under the flag already held; download_update itself
      // neither takes nor clears it.
      download_update(shell, update);
    }
  }
  shell.update_busy.store(false);
}

// The caller must have taken update_busy. The thread clears it after the download, but when false
// comes back the caller has to do so.
bool spawn_update_download(const std::shared_ptr<Shell>& shell, OfferedUpdate update) {
  return spawn_named_thread("tessaravine-update-download", [shell, update = std::move(update)] {
    download_update(*shell, update);
    shell->update_busy.store(false);
  });
}

// Both limits must be met: after a message at 0.40, a step to 0.50 within 100 ms is held back, and
// so is 0.405 after a full second. A refused call changes nothing, so small steps add up until one
// passes.
bool ProgressGate::should_send(double progress, std::chrono::steady_clock::time_point now) {
  if (now - last_time_ < std::chrono::milliseconds(250) || progress < last_progress_ + 0.01) return false;
  last_time_ = now;
  last_progress_ = progress;
  return true;
}

void download_update(Shell& shell, const OfferedUpdate& update) {
  {
    auto status = lock(shell.update_status);
    status->state = "downloading";
    status->progress = 0.0;
  }
  send_state(shell);
  const auto fail = [&](const UpdaterError& error) {
    log::warn(log_target, "Update download failed: {}", error.text);
    {
      auto status = lock(shell.update_status);
      // The progress is cleared so that the error does not appear beside a half-filled bar.
      status->progress.reset();
      status->state = "error";
      set_update_error(*status, error);
    }
    send_state(shell);
  };
  auto updater = build_updater();
  if (!updater)
    return fail(UpdaterError{.kind = UpdaterError::Kind::Other, .io = std::nullopt, .text = updater.error()});
  const auto release = release_of(update);
  if (!release) return fail(updater_error(release.error()));

  ProgressGate gate(std::chrono::steady_clock::now());
  std::uint64_t received = 0;
  auto package = updater->download(*release, [&](std::size_t chunk, std::optional<std::uint64_t> total) {
    // Counted before the return below, so the sum is right even if the total becomes known only
    // later.
    received += chunk;
    // Without a total, or with a total of zero, there is no fraction to compute, and the progress
    // stays where it is.
    if (!total || *total == 0) return;
    // 3 MB of 4 MB gives 0.75; a server that sends more than it announced stops at 1.0.
    const double progress = std::min(static_cast<double>(received) / static_cast<double>(*total), 1.0);
    // Stored for each chunk even when the gate holds the message back, so the next message of any
    // kind carries the latest value.
    lock(shell.update_status)->progress = progress;
    if (gate.should_send(progress, std::chrono::steady_clock::now())) send_state(shell);
  });
  if (!package) return fail(updater_error(package.error()));

  const std::string dir = update_dir_for(shell.settings_path);
  // A failure here is only logged: the package in memory is enough to install in this session, and
  // only the offer at the next start is lost.
  if (auto kept =
          keep_pending_update(dir, PendingUpdate{.version = update.version, .raw_json = update.raw_json}, *package);
      !kept) {
    log::warn(log_target, "Cannot keep the downloaded update: {}", format_os_error(kept.error()));
  }
  *lock_downloaded_update(shell) = std::move(*package);
  log::info(log_target, "Update {} is downloaded and verified.", update.version);
  set_update_available(shell, update, "ready");
}

// A program at "/opt/app/tessaravine" gives the folder "/opt/app". One directly under the root is
// refused, since its folder would come out as an empty text.
std::optional<InstallTarget> running_install_target() {
  auto program = sys::program_path("/proc/self/exe");
  if (!program) return std::nullopt;
  const auto slash = program->rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  return InstallTarget{.install_dir = program->substr(0, slash), .args = tvfw::own_arguments()};
}

void prepare_quit_for_install(Shell& shell) {
  keep_texts_for_quit(shell);
}

// Returns only on failure, as a good install replaces the process. The order matters: the release
// is verified before anything is unpacked, and the package is unpacked before the quit work and
// the swap, so a bad package is refused while the install folder is still as it was.
void install_update(Shell& shell, const OfferedUpdate& update, const std::vector<std::uint8_t>& package, bool at_start,
                    const std::optional<InstallTarget>& target) {
  const auto fail = [&](const std::string& text) {
    log::warn(log_target, "Update install failed: {}", text);
    // The program goes on running after a failed install, so it must not stay marked as exiting.
    shell.exiting.store(false);
    fail_with(shell, UpdaterError{.kind = UpdaterError::Kind::Other, .io = std::nullopt, .text = text});
  };
  if (!target) return fail("The folder of the running program is unknown.");
  auto updater = build_updater();
  if (!updater) return fail(updater.error());
  const auto release = release_of(update);
  if (!release) return fail(release.error().text);
  // The package may have been in memory or on disk since its download, so it is checked against
  // the release again right before use.
  if (auto verified = updater->verify(*release, package); !verified) return fail(verified.error().text);
  const tvfw::PackageRules rules;
  auto staged = tvfw::stage_package(package, target->install_dir, rules);
  if (!staged) return fail(staged.error());
  // At start no tab is open yet, and the quit work would save the settings without the tabs.
  if (!at_start) prepare_quit_for_install(shell);
  const std::string dir = update_dir_for(shell.settings_path);
  // The stored files are removed between the swap and the exec, because no code of this process
  // runs after a successful exec.
  auto swapped = tvfw::swap_and_exec(*staged, target->install_dir, rules, target->args,
                                     tvfw::SwapSteps{.after_swap = [&] { remove_pending_update(dir); }});
  // Reached only when the exec did not take over, so even a result without an error is reported as
  // a failure.
  fail(swapped ? std::string("The new program did not start.") : swapped.error());
}

}  // namespace tv::app
