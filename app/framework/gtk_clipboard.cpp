// The clipboard plugin over GtkClipboard.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include <future>

#include "app/framework/clipboard.h"
#include "app/framework/gtk_core.h"

namespace tvfw {

namespace {

GtkClipboard* clipboard() {
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// GDK keeps the pointer without copying the text, so only a string that lives for the whole
// program will do.
GdkAtom html_atom() {
  return gdk_atom_intern_static_string("text/html");
}

std::optional<std::string> html_of(GtkSelectionData* data) {
  if (!data) return std::nullopt;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  // GTK reports -1 when there is no data, which would become a huge size in the cast below.
  if (!bytes || length < 0) return std::nullopt;
  return html_target_text(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
}

}  // namespace

std::optional<std::string> ClipboardPlugin::read_text() const {
  if (!app_) return std::nullopt;
  // The waiting call runs the main loop until the answer comes, so other events may be handled
  // before it returns.
  if (app_->on_main_thread()) {
    gchar* text = gtk_clipboard_wait_for_text(clipboard());
    if (!text) return std::nullopt;
    std::string copy(text);
    g_free(text);
    return copy;
  }
  // The owner of the clipboard may be another program: ask without blocking the main loop.
  std::promise<std::optional<std::string>> answer;
  auto answered = answer.get_future();
  app_->run_on_main([&] {
    // The request returns at once and its callback fulfils the promise later. The promise is on
    // the caller's stack, which stays valid because the caller blocks in get().
    gtk_clipboard_request_text(
        clipboard(),
        +[](GtkClipboard*, const gchar* text, gpointer data) {
          auto* promise = static_cast<std::promise<std::optional<std::string>>*>(data);
          promise->set_value(text ? std::optional<std::string>(text) : std::nullopt);
        },
        &answer);
  });
  return answered.get();
}

std::optional<std::string> ClipboardPlugin::read_html() const {
  if (!app_) return std::nullopt;
  if (app_->on_main_thread()) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard(), html_atom());
    auto html = html_of(data);
    // This path owns the selection data and frees it after html_of has made its own text.
    if (data) gtk_selection_data_free(data);
    return html;
  }
  std::promise<std::optional<std::string>> answer;
  auto answered = answer.get_future();
  app_->run_on_main([&] {
    // Here the selection data belongs to GTK, so the callback converts it and does not free it.
    gtk_clipboard_request_contents(
        clipboard(), html_atom(),
        +[](GtkClipboard*, GtkSelectionData* data, gpointer promise) {
          static_cast<std::promise<std::optional<std::string>>*>(promise)->set_value(html_of(data));
        },
        &answer);
  });
  return answered.get();
}

Result<void> ClipboardPlugin::write_text(std::string text) const {
  if (!app_) return std::unexpected("The clipboard plugin is not set up.");
  app_->run_on_main_sync<void>([&] {
    // The length is passed along, and GTK copies the text.
    gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
    // Asks the clipboard manager to keep the text after the program ends.
    gtk_clipboard_store(clipboard());
  });
  return {};
}

}  // namespace tvfw
