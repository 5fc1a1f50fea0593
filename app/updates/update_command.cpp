/*
 * Turns an action sent by the page into background work and answers as soon as the thread runs, so
 * a later failure reaches the page through the update state and not through this answer. A check
 * and a download share the flag update_busy, which is taken before the thread starts and cleared
 * by the thread at its end.
 */
#include "app/updates/update_command.h"

#include <fmt/format.h>

#include "app/updates/install_kind.h"
#include "app/updates/update_jobs.h"
#include "core/base/log.h"
#include "core/base/sync.h"
#include "core/i18n/translations.h"

namespace tv::app {

namespace {

constexpr std::string_view install_thread = "tessaravine-update-install";

std::unexpected<ControlError> refuse(std::string text) {
  return std::unexpected(control_error(ErrorCode::None, std::move(text)));
}

}  // namespace

std::expected<Json, ControlError> update_command(const std::shared_ptr<Shell>& shell, const Json& params) {
  std::string action;
  // A missing action, or one that is not text, stays empty and ends in the last refusal.
  if (const auto found = params.find("action"); found != params.end() && found->is_string()) {
    action = found->get<std::string>();
  }
  if (action == "check") {
    if (auto started = start_update_check(shell, true); !started) return std::unexpected(started.error());
    return Json{{"ok", true}};
  }
  if (action == "download") {
    if (probe_install_kind(*shell) != InstallKind::CanInstall) {
      return refuse(translate("native.updates.cannot_install_itself"));
    }
    auto update = *lock_available_update(*shell);
    if (!update) return refuse(translate("native.updates.nothing_to_download"));
    // The exchange tests and takes the flag in one step, so two calls cannot both start a
    // download.
    if (shell->update_busy.exchange(true)) return refuse(translate("native.updates.check_already_running"));
    if (!spawn_update_download(shell, std::move(*update))) {
      // Only the thread would clear the flag; left set, it would refuse every later check and
      // download.
      shell->update_busy.store(false);
      return refuse(fmt::format("Cannot start the thread tessaravine-update-download: {}", last_thread_start_error()));
    }
    return Json{{"ok", true}};
  }
  if (action == "restart") {
    std::optional<OfferedUpdate> update;
    std::optional<std::vector<std::uint8_t>> package;
    {
      // Both values are copied under their locks, which end with this block, before the install
      // thread starts.
      auto available = lock_available_update(*shell);
      auto downloaded = lock_downloaded_update(*shell);
      update = *available;
      package = *downloaded;
    }
    if (!update || !package) return refuse(translate("native.updates.no_update_ready"));
    // The false says that this is not an install at start, so the quit work runs before the swap.
    const bool started = spawn_named_thread(std::string(install_thread),
                                            [shell, update = std::move(*update), package = std::move(*package)] {
                                              install_update(*shell, update, package, false);
                                            });
    // An install that never began did not happen: the page must not wait for a restart.
    if (!started)
      return refuse(fmt::format("Cannot start the thread {}: {}", install_thread, last_thread_start_error()));
    return Json{{"ok", true}};
  }
  return refuse(fmt::format("Unknown update action \"{}\".", action));
}

}  // namespace tv::app
