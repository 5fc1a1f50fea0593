#pragma once
// The framework's interface inside the page, and the host's reading of what the page sends.
//
// The page's main world gets `window.__tvIpc` with `invoke(command, args)` (a promise) and the
// `Channel` class. Its calls travel by `window.postMessage` to a bridge in an isolated script
// world, the only place that can reach the host's message handler; the bridge forwards only
// messages that the top document posted to itself from its own origin, so other frames and
// origins cannot speak to the host. Host-to-page messages arrive as a data argument of
// `__tvIpc.__deliver`, never as script source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/framework/result.h"

namespace tvfw {

// The isolated world that holds the bridge and the host's handler.
inline constexpr std::string_view page_bridge_world = "tessaravine-ipc";
inline constexpr std::string_view page_message_handler = "tvipc";

// Injected at document start into the main world of the top frame, before any other script.
[[nodiscard]] std::string_view page_interface_script();
// Injected at document start into the bridge world of the top frame.
[[nodiscard]] std::string_view page_bridge_script();
// The function body that delivers a batch; its argument `batch` is the JSON text of the batch.
[[nodiscard]] std::string_view page_delivery_function();

struct PageCall {
  std::string command;
  Json args;
};

// Reads the bridge's message: a JSON object with a string "command" and an "args" value.
[[nodiscard]] Result<PageCall> parse_page_call(std::string_view text);

// The id of a channel argument ({"__channel": id}), when the value is one.
[[nodiscard]] std::optional<std::uint64_t> channel_id_of(const Json& value);

// The JSON text of a batch: [[id, message], ...], with the messages' JSON texts as given.
[[nodiscard]] std::string delivery_batch(const std::vector<std::pair<std::uint64_t, std::string>>& messages);

// A JSON text that is always valid UTF-8 (invalid sequences in strings become U+FFFD).
[[nodiscard]] std::string json_text(const Json& value);

// Whether `uri` lies on the origin scheme://host (no user, no port; case ignored in both).
[[nodiscard]] bool uri_on_origin(std::string_view uri, std::string_view scheme, std::string_view host);

}  // namespace tvfw
