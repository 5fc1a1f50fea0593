// The native dialogs plugin over GtkMessageDialog and GtkFileChooserNative.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include <future>

#include "app/framework/dialogs.h"
#include "app/framework/gtk_core.h"

namespace tvfw {

namespace {

// Shows message boxes and file choosers on GTK's main thread and hands the answer back to
// whichever thread asked. The public methods pass a closure that builds the widget to `run_dialog`
// or `run_native_dialog`; these run it in a nested loop when called on the main thread, or post it
// there and block a worker on a future. The closures reach the caller's locals by reference, which
// holds because neither helper returns before the response is in. A dismissed dialog comes back as
// an empty result.
GtkWindow* parent_of(const std::optional<Window>& parent) {
  if (!parent || !parent->is_alive()) return nullptr;
  return parent->core()->window;
}

// Shows a dialog made on the main thread and waits for its response. On the main thread the
// dialog runs its own loop; from a worker the main loop stays free and the worker waits.
template <class Make>
int run_dialog(const AppHandle& app, Make make) {
  // The worker's way would hang here: the main thread would wait for a future that only its own
  // loop can fulfil.
  if (app.on_main_thread()) {
    GtkDialog* dialog = make();
    const int response = gtk_dialog_run(dialog);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    return response;
  }
  std::promise<int> answer;
  auto answered = answer.get_future();
  app.run_on_main([&] {
    GtkDialog* dialog = make();
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                       // The dialog is gone before the worker wakes. Once `set_value` has run, the
                       // promise on the worker's stack may vanish, so nothing may use `data` after
                       // it.
                       gtk_widget_destroy(GTK_WIDGET(self));
                       static_cast<std::promise<int>*>(data)->set_value(response);
                     }),
                     &answer);
    gtk_widget_show_all(GTK_WIDGET(dialog));
  });
  return answered.get();
}

// Works like `run_dialog`, but a chooser's result is more than the response number, so `read` gets
// the chooser while it still exists. It runs for every response, cancelling included, and has to
// check the number itself.
template <class Make>
int run_native_dialog(const AppHandle& app, Make make, std::move_only_function<void(GtkFileChooser*, int)> read) {
  if (app.on_main_thread()) {
    GtkFileChooserNative* dialog = make();
    const int response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    read(GTK_FILE_CHOOSER(dialog), response);
    g_object_unref(dialog);
    return response;
  }
  // A GTK callback carries a single pointer, so the promise and the reader travel together. The
  // struct stays on the worker's stack until `get` returns.
  struct Wait {
    std::promise<int> answer;
    std::move_only_function<void(GtkFileChooser*, int)> read;
  } wait{{}, std::move(read)};
  auto answered = wait.answer.get_future();
  app.run_on_main([&] {
    GtkFileChooserNative* dialog = make();
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                       auto* waiting = static_cast<Wait*>(data);
                       // Reading comes before `set_value`, which makes what `read` wrote visible
                       // to the waiting worker.
                       waiting->read(GTK_FILE_CHOOSER(self), response);
                       g_object_unref(self);
                       waiting->answer.set_value(response);
                     }),
                     &wait);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return answered.get();
}

GtkMessageType message_type(MessageLevel level) {
  switch (level) {
    case MessageLevel::Info: return GTK_MESSAGE_INFO;
    case MessageLevel::Warning: return GTK_MESSAGE_WARNING;
    case MessageLevel::Error: return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

// GTK's patterns match case; a pattern per letter case makes "*.md" find "NOTES.MD" too.
std::string any_case_pattern(const std::string& extension) {
  // "md" becomes "*.[mM][dD]" and "mp3" becomes "*.[mM][pP]3". Only ASCII letters get a pair;
  // digits, dots and other bytes are copied as they are.
  std::string pattern = "*.";
  for (char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      pattern.push_back(c);
      continue;
    }
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    pattern.push_back('[');
    pattern.push_back(lower);
    pattern.push_back(static_cast<char>(lower - 'a' + 'A'));
    pattern.push_back(']');
  }
  return pattern;
}

// The caller owns the one reference returned; `run_native_dialog` drops it after reading. Runs
// inside the `make` closure, so the parent is looked up on the main thread.
GtkFileChooserNative* file_chooser(const FileDialogSpec& spec, GtkFileChooserAction action, const char* accept) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(spec.title.c_str(), parent_of(spec.parent), action, accept, "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // The results are handed out as file paths, so places without a local path are kept out.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (spec.directory) gtk_file_chooser_set_current_folder(chooser, spec.directory->c_str());
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (spec.file_name) gtk_file_chooser_set_current_name(chooser, spec.file_name->c_str());
  }
  if (action == GTK_FILE_CHOOSER_ACTION_OPEN)
    gtk_file_chooser_set_select_multiple(chooser, spec.multiple ? TRUE : FALSE);
  for (const FileFilter& filter : spec.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // A lone "*" has to bypass the helper, which would turn it into "*.*" and so miss names
      // without a dot.
      const std::string pattern = extension == "*" ? "*" : any_case_pattern(extension);
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the filter
  }
  return dialog;
}

std::vector<std::string> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::string> files;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* name = names; name; name = name->next) {
    files.emplace_back(static_cast<char*>(name->data));
    // Each name is an allocation of its own; `g_slist_free` below releases only the list's nodes.
    g_free(name->data);
  }
  g_slist_free(names);
  return files;
}

}  // namespace

std::optional<std::size_t> DialogPlugin::message(MessageDialogSpec spec) const {
  if (!app_) return std::nullopt;
  // With at least one button, `size() - 1` below cannot wrap around.
  if (spec.buttons.empty()) spec.buttons.emplace_back("OK");
  const int response = run_dialog(*app_, [&] {
    GtkWidget* dialog = gtk_message_dialog_new(parent_of(spec.parent), GTK_DIALOG_MODAL, message_type(spec.level),
                                               GTK_BUTTONS_NONE, "%s", spec.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
    for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
      // The response id is the button's index: "Cancel" and "Delete" answer 0 and 1, and the last
      // one, here 1, is the default.
      gtk_dialog_add_button(GTK_DIALOG(dialog), spec.buttons[i].c_str(), static_cast<gint>(i));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(spec.buttons.size() - 1));
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    return GTK_DIALOG(dialog);
  });
  // GTK's own responses, such as closing the dialog by its frame, are negative and count as no
  // choice.
  if (response < 0 || static_cast<std::size_t>(response) >= spec.buttons.size()) return std::nullopt;
  return static_cast<std::size_t>(response);
}

std::vector<std::string> DialogPlugin::open_files(FileDialogSpec spec) const {
  std::vector<std::string> files;
  if (!app_) return files;
  run_native_dialog(
      *app_, [&] { return file_chooser(spec, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open"); },
      [&](GtkFileChooser* chooser, int response) {
        // On any other response the list stays empty, the same result as when there is no
        // application.
        if (response == GTK_RESPONSE_ACCEPT) files = chosen_files(chooser);
      });
  return files;
}

std::optional<std::string> DialogPlugin::save_file(FileDialogSpec spec) const {
  std::optional<std::string> file;
  if (!app_) return file;
  run_native_dialog(
      *app_, [&] { return file_chooser(spec, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save"); },
      [&](GtkFileChooser* chooser, int response) {
        if (response != GTK_RESPONSE_ACCEPT) return;
        // GTK returns null when the choice has no local path; the result then stays empty, as
        // after a cancel.
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
          file = name;
          g_free(name);
        }
      });
  return file;
}

std::optional<std::string> DialogPlugin::pick_folder(FileDialogSpec spec) const {
  std::optional<std::string> folder;
  if (!app_) return folder;
  run_native_dialog(
      *app_, [&] { return file_chooser(spec, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select"); },
      [&](GtkFileChooser* chooser, int response) {
        if (response != GTK_RESPONSE_ACCEPT) return;
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
          folder = name;
          g_free(name);
        }
      });
  return folder;
}

}  // namespace tvfw
