#pragma once
// The user's folders as the desktop names them (the user-dirs file of the XDG rules).

#include <optional>
#include <string>

namespace tvfw {

// The "DOCUMENTS" entry as GLib reads it; none when the desktop sets none. A German desktop
// names it "~/Dokumente", not "~/Documents".
[[nodiscard]] std::optional<std::string> user_documents_dir();

}  // namespace tvfw
