#pragma once
// The permission rule the control server applies to every well-formed request before its method
// runs: which agent permissions the request needs, a refusal that names the switch when one is
// off, and the few settings changes only the user may make. It lives in the server so every
// client (the command-line tool, the agent server, a second instance) meets the same checks.

#include <optional>
#include <string_view>
#include <vector>

#include "core/control/control_api.h"
#include "core/control/control_protocol.h"

namespace tv {

inline constexpr std::string_view keymap_refusal_text =
    "Only the user can change keyboard shortcuts while the Agent permission for them is off. Ask the user to "
    "change them in Tessaravine Settings, Shortcuts, or to turn on the permission in Settings, Agent permissions.";
inline constexpr std::string_view agent_permissions_refusal_text =
    "Only the user can change what agents may do. Ask the user to open Tessaravine Settings, Agent permissions.";

// The permission keys the request needs, in the order they are asked; each at most once.
[[nodiscard]] std::vector<std::string_view> permission_keys_for(ControlMethod method, std::optional<ControlEditorOp> op,
                                                                const Json& params);

// The refusal of a request whose permission `key` is off: message, code permissionDenied and
// the key as "action".
[[nodiscard]] Json permission_refusal(Json id, std::string_view key);

// None when the request may go on to its method; otherwise the reply to send instead.
// `is_allowed` is asked once per needed key, in order, and not after the first key that is off.
// A trusted peer (this application's own program) skips the permissions of open and window
// only; the settings changes reserved to the user are refused for every peer.
[[nodiscard]] std::optional<Json> check_request_permissions(bool trusted, const Json& id, ControlMethod method,
                                                            std::optional<ControlEditorOp> op, const Json& params,
                                                            ControlApi& api);

}  // namespace tv
