/*
 * Claims the control channel and tries the hand-off only when the claim succeeds without
 * ownership; a failed claim returns its display text at once.
 */
#include "app/start/startup_control.h"

#include "app/start/handoff.h"

namespace tv::app {

std::expected<StartupControl, std::string> claim_control_channel_for_startup(
    const std::optional<std::string>& instance, const std::vector<std::string>& file_paths) {
  auto claim = claim_control_channel(instance);
  if (!claim) return std::unexpected(claim.error().display());
  if (auto* owner = std::get_if<ControlChannelOwner>(&*claim)) return StartupControl(std::move(*owner));
  // Any other outcome falls through, so the start goes on without the channel.
  if (hand_off_to_running_instance(instance, file_paths) == HandOffOutcome::HandedOver) return HandedOff{};
  return RunsUnconnected{};
}

}  // namespace tv::app
