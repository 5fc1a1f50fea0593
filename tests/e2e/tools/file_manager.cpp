// The desktop's file manager in the end-to-end tests: owns org.freedesktop.FileManager1 on the
// session bus and writes down each ShowItems call instead of showing anything.
//   file_manager    prints "ready" once it owns the name, then "ShowItems <uri>" for every URI
//                   of every call, each line flushed at once; ends on SIGTERM or when it loses
//                   the name
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GLib's type macros are C casts

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>

namespace {

constexpr const char* interface_xml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" name="uris" direction="in"/><arg type="s" name="startupId" direction="in"/></method>
  </interface>
</node>)";

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const gchar* startup_id = nullptr;
  g_variant_get(parameters, "(as&s)", &uris, &startup_id);
  const gchar* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) std::printf("%s %s\n", method, uri);
  std::fflush(stdout);
  g_variant_iter_free(uris);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};

struct Service {
  GDBusNodeInfo* info;
  GMainLoop* loop;
};

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  const auto* service = static_cast<Service*>(data);
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", service->info->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  std::fprintf(stderr, "file_manager: the name org.freedesktop.FileManager1 is not ours\n");
  g_main_loop_quit(static_cast<Service*>(data)->loop);
}

gboolean on_term(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  Service service{g_dbus_node_info_new_for_xml(interface_xml, nullptr), g_main_loop_new(nullptr, FALSE)};
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     on_bus, on_name, on_name_lost, &service, nullptr);
  g_unix_signal_add(SIGTERM, on_term, service.loop);
  g_main_loop_run(service.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(service.loop);
  g_dbus_node_info_unref(service.info);
  return 0;
}
