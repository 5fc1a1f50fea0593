// The desktop's part in the end-to-end tests, where Xvfb has no window manager and xdotool
// cannot act alone:
//   x_helper close <window id> [n]   asks the window to close, as a window manager does when
//                                    the user clicks its close button (WM_DELETE_WINDOW), n times
//                                    in a row (once when not given)
//   x_helper drag <path>...          shows a window "Drag source" at the screen's top left whose
//                                    drags carry the paths as file URIs; a test drags from it
//                                    with real pointer input and ends the helper when done
//   x_helper copy <text> <html> [utf-8]
//                                    owns the clipboard as a browser does after a copy: the
//                                    text as text, the HTML as "text/html" in UTF-16 with a
//                                    byte-order mark and a closing NUL, or with utf-8 in UTF-8
//                                    (the one form WebKitGTK hands a page's paste event; it
//                                    leaves UTF-16 HTML out); prints "copied" once it owns it
//                                    and ends when another program takes it over
//   x_helper paste <target>          writes what the clipboard's owner gives for the target
//                                    (such as "text/html" or "UTF8_STRING") to standard output,
//                                    as it comes; ends with 1 when the owner gives nothing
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

std::string copied_text;
std::string copied_html;  // UTF-16, as the bytes that go out

constexpr guint text_info = 0;
constexpr guint html_info = 1;

std::string utf16_with_mark(const std::string& text) {
  glong units = 0;
  gunichar2* utf16 = g_utf8_to_utf16(text.c_str(), -1, nullptr, &units, nullptr);
  std::string bytes = "\xFF\xFE";
  for (glong i = 0; i <= units; ++i) {  // the closing NUL too
    bytes.push_back(static_cast<char>(utf16[i] & 0xFF));
    bytes.push_back(static_cast<char>(utf16[i] >> 8));
  }
  g_free(utf16);
  return bytes;
}

void on_clipboard_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  if (info == html_info) {
    gtk_selection_data_set(data, gdk_atom_intern_static_string("text/html"), 8,
                           reinterpret_cast<const guchar*>(copied_html.data()), static_cast<gint>(copied_html.size()));
  } else {
    gtk_selection_data_set_text(data, copied_text.c_str(), -1);
  }
}

void on_clipboard_clear(GtkClipboard*, gpointer) {
  gtk_main_quit();
}

int copy_to_clipboard(const char* text, const char* html, bool utf8) {
  gtk_init(nullptr, nullptr);
  copied_text = text;
  copied_html = utf8 ? std::string(html) : utf16_with_mark(html);
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, html_info);
  gtk_target_list_add_text_targets(list, text_info);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const bool owned =
      gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), &on_clipboard_get, &on_clipboard_clear,
                                  nullptr) != FALSE;
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  if (!owned) {
    std::fprintf(stderr, "x_helper: cannot own the clipboard\n");
    return 1;
  }
  std::printf("copied\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}

int paste_from_clipboard(const char* target) {
  gtk_init(nullptr, nullptr);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target, FALSE));
  if (data == nullptr) return 1;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  if (bytes != nullptr && length > 0) std::fwrite(bytes, 1, static_cast<std::size_t>(length), stdout);
  gtk_selection_data_free(data);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "close" && (argc == 3 || argc == 4)) return close_window(argv[2], argc == 4 ? std::atoi(argv[3]) : 1);
  if (command == "drag" && argc >= 3) return drag_source(argc - 2, argv + 2);
  if (command == "copy" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "utf-8"))) {
    return copy_to_clipboard(argv[2], argv[3], argc == 5);
  }
  if (command == "paste" && argc == 3) return paste_from_clipboard(argv[2]);
  std::fprintf(stderr,
               "usage: x_helper close <window id> [n] | x_helper drag <path>... | x_helper copy <text> <html> [utf-8] | "
               "x_helper paste <target>\n");
  return 2;
}
