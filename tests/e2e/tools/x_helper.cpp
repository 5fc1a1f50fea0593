// The desktop's part in the end-to-end tests, where Xvfb has no window manager and xdotool
// cannot act alone:
//   x_helper close <window id> [n]   asks the window to close, as a window manager does when
//                                    the user clicks its close button (WM_DELETE_WINDOW), n times
//                                    in a row (once when not given)
//   x_helper drag <path>...          shows a window "Drag source" at the screen's top left whose
//                                    drags carry the paths as file URIs; a test drags from it
//                                    with real pointer input and ends the helper when done
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

int close_window(const char* id_text, int times) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x_helper: cannot open the display\n");
    return 1;
  }
  const Window window = std::strtoul(id_text, nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // A window that is gone by the second request is no failure of the test's.
  XSetErrorHandler(&ignore_x_error);
  Status sent = 1;
  for (int i = 0; i < times; ++i) sent = sent && XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}

std::vector<std::string> uris;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (auto& uri : uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

int drag_source(int count, char** paths) {
  gtk_init(nullptr, nullptr);
  for (int i = 0; i < count; ++i) {
    gchar* uri = g_filename_to_uri(paths[i], nullptr, nullptr);
    if (!uri) {
      std::fprintf(stderr, "x_helper: %s is not an absolute path\n", paths[i]);
      return 1;
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 80, 80);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "close" && (argc == 3 || argc == 4)) return close_window(argv[2], argc == 4 ? std::atoi(argv[3]) : 1);
  if (command == "drag" && argc >= 3) return drag_source(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: x_helper close <window id> [n] | x_helper drag <path>...\n");
  return 2;
}
