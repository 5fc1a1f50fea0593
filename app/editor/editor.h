#pragma once
// The editor bridge's entry points: the local-file scheme and the page's two commands.

#include "app/framework/app.h"

namespace tv::app {

inline constexpr std::string_view local_file_scheme = "tessaravinefile";

// Registers the scheme through which the page loads local files; returns the builder.
tvfw::Builder& register_local_file_scheme(tvfw::Builder& builder);

// The page's commands `editor_connect` {channel} and `editor_message` {message}.
void invoke_handler(tvfw::Invoke invoke);

}  // namespace tv::app
