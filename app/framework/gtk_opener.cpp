// The opener plugin over GIO's default applications and the file manager's D-Bus interface.

#include <gio/gio.h>

#include <fmt/format.h>

#include "app/framework/gtk_core.h"
#include "app/framework/opener.h"

namespace tvfw {

// Opens addresses and paths in the desktop's default application, or shows a file in the file
// manager. A path is first turned into a file URI by file_uri, then goes to launch_, the same
// launcher that open_url uses. reveal_path asks the file manager over D-Bus first and opens the
// parent folder when that does not work. Failures to open come back as text in the Result.
Result<void> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = error ? error->message : "no application opens it";
  if (error) g_error_free(error);
  return std::unexpected(std::move(message));
}

namespace {

Result<std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    std::string message = error ? error->message : "not an absolute path";
    if (error) g_error_free(error);
    return std::unexpected(fmt::format("Cannot name {}: {}", path, message));
  }
  std::string copy(uri);
  g_free(uri);
  return copy;
}

// org.freedesktop.FileManager1.ShowItems, which the common file managers offer.
bool show_in_file_manager(const std::string& uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  const char* uris[] = {uri.c_str(), nullptr};
  // Blocks the caller for up to 3000 milliseconds; without a reply reveal_path falls back to
  // opening the folder.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

OpenerPlugin::OpenerPlugin() : launch_(&launch_default_for_uri), show_item_(&show_in_file_manager) {}

// Here show_item_ answers false for any item, so reveal_path also ends in the given launcher.
OpenerPlugin::OpenerPlugin(UriLauncher launch)
    : launch_(std::move(launch)), show_item_([](const std::string&) { return false; }) {}

Result<void> OpenerPlugin::open_url(std::string url) const {
  return launch_(url);
}

Result<void> OpenerPlugin::open_path(std::string path) const {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  return launch_(*uri);
}

Result<void> OpenerPlugin::reveal_path(std::string path) const {
  auto uri = file_uri(path);
  if (!uri) return std::unexpected(uri.error());
  if (show_item_(*uri)) return {};
  const auto slash = path.find_last_of('/');
  // /home/a/x.txt gives /home/a, while /x has its slash at index 0 and gives the root instead of
  // an empty string.
  const std::string folder = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  return open_path(folder);
}

}  // namespace tvfw
