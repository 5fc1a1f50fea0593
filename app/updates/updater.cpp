/*
 * Brings a downloaded update back at start, and runs the loop that decides when to look for a new
 * one. The restore reads the record and the package from the update folder and ends in one of
 * three ways: the stored files are dropped, the update is installed, or it is offered and kept in
 * the shell. The kept package links both halves, because the loop starts no check while one waits.
 * The loop receives its waiting and its check as functions, which the thread body ties to the
 * channel and the real check.
 */
#include "app/updates/updater.h"

#include "app/updates/install_kind.h"
#include "app/updates/pending_update.h"
#include "app/updates/update_state.h"
#include "core/base/log.h"
#include "core/base/semver.h"
#include "core/base/sys_path.h"
#include "core/documents/unsaved_store.h"
#include "core/settings/settings_checks.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::updater";

}  // namespace

void restore_downloaded_update(Shell& shell, const std::optional<InstallTarget>& target) {
  const std::string dir = update_dir_for(shell.settings_path);
  const auto record_text = sys::read_regular_file(dir + "/pending.json");
  // A start without any download takes this exit too, so the removal also runs when there is no
  // record.
  if (!record_text) return remove_pending_update(dir);
  const auto record = read_pending_record(*record_text);
  if (!record) return remove_pending_update(dir);
  const auto bytes = sys::read_regular_file(dir + "/pending.bin");
  if (!bytes) return remove_pending_update(dir);
  // A stored 1.1.0 is stale once 1.1.0 itself runs. Testing this first spares the signature work.
  if (!parse_semver(record->version) || !newer_than_running(record->version)) return remove_pending_update(dir);

  // `fmt::runtime` is needed because the format arrives as a parameter. Its placeholders are
  // filled with the version, then the error.
  const auto drop = [&](std::string_view format, const std::string& error) {
    log::warn(log_target, fmt::runtime(format), record->version, error);
    remove_pending_update(dir);
  };
  auto updater = build_updater();
  if (!updater) return drop("Cannot restore the downloaded update {}: {}", updater.error());
  const auto release = tvfw::release_from_json(record->raw_json, updater->config().platform);
  if (!release) return drop("Cannot restore the downloaded update {}: {}", release.error().text);
  std::vector<std::uint8_t> package(bytes->begin(), bytes->end());
  // The files have lain on disk since an earlier run, so the bytes are verified again before they
  // are installed or offered.
  if (auto verified = updater->verify(*release, package); !verified) {
    return drop("The stored update {} fails its signature check and goes: {}", verified.error().text);
  }
  const OfferedUpdate update{.version = release->version, .notes = release->notes, .raw_json = release->raw_json};
  // An unset mode does not equal the text, so the update is then offered and not installed.
  const bool automatic = lock(shell.state)->settings.update_mode == std::optional<std::string>("automatic");
  if (automatic && probe_install_kind(shell) == InstallKind::CanInstall) {
    log::info(log_target, "Installing the downloaded update {} at start.", record->version);
    // No tab is open yet: the quit work would only write settings.json without the tabs.
    install_update(shell, update, package, true, target);
    return;
  }
  set_update_available(shell, update, "ready");
  *lock_available_update(shell) = update;
  *lock_downloaded_update(shell) = std::move(package);
}

void run_update_schedule(Shell& shell, const ScheduleWait& wait, const std::function<void()>& start_check) {
  ScheduleWake wake = wait(std::chrono::seconds(5));
  while (wake != ScheduleWake::Closed) {
    // Mode and package are read anew on each wake, so a changed setting counts from the next one.
    const auto mode = lock(shell.state)->settings.update_mode;
    const bool package_waits = lock_downloaded_update(shell)->has_value();
    if (checks_for_updates(mode) && !package_waits) {
      start_check();
    } else if (wake == ScheduleWake::Signal) {
      log::info(log_target, "Update schedule woken, but the mode does not check by itself.");
    }
    // A day, counted from this wake: a signal after one hour starts a full new wait.
    wake = wait(std::chrono::seconds(86'400));
  }
}

void update_schedule_thread(std::shared_ptr<Shell> shell, Receiver<Signal> waker) {
  const ScheduleWait wait = [&](std::chrono::seconds timeout) {
    RecvStatus status = RecvStatus::Ok;
    // `status` matters only when nothing was received. A disconnected channel ends the loop,
    // anything else counts as a timeout.
    if (waker.recv_for(timeout, &status)) return ScheduleWake::Signal;
    return status == RecvStatus::Disconnected ? ScheduleWake::Closed : ScheduleWake::Timeout;
  };
  // A refusal because a check already runs is no matter: that check is the one wanted.
  run_update_schedule(*shell, wait, [&] { (void)start_update_check(shell, false); });
}

}  // namespace tv::app
