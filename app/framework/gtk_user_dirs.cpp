// The user's folders through GLib, which reads and caches the user-dirs file.

#include <glib.h>

#include "app/framework/user_dirs.h"

namespace tvfw {

std::optional<std::string> user_documents_dir() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (!folder || !*folder) return std::nullopt;
  return std::string(folder);
}

}  // namespace tvfw
