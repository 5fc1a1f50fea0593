// The menu bar over GtkMenuBar, one per window, rebuilt from the application's description.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include "app/framework/gtk_core.h"

namespace tvfw {

namespace {

using WeakWindow = std::weak_ptr<WindowCore>;

struct ItemAction {
  std::weak_ptr<AppCore> app;
  WeakWindow window;
  MenuItem item;
};

GdkModifierType gdk_modifiers(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & ModShift) mask |= GDK_SHIFT_MASK;
  if (modifiers & ModCtrl) mask |= GDK_CONTROL_MASK;
  if (modifiers & ModAlt) mask |= GDK_MOD1_MASK;
  if (modifiers & ModSuper) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// Editing keys belong to the page (its editor keeps its own history): these items show their
// keys but leave them to the page.
bool key_left_to_page(Predefined which) {
  switch (which) {
    case Predefined::Undo:
    case Predefined::Redo:
    case Predefined::Cut:
    case Predefined::Copy:
    case Predefined::Paste:
    case Predefined::SelectAll: return true;
    default: return false;
  }
}

void run_predefined(AppCore& app, WindowCore& window, const MenuItem& item) {
  WebKitWebView* view = window.view;
  GtkWindow* gtk_window = window.window;
  switch (item.predefined) {
    case Predefined::About:
      gtk_show_about_dialog(gtk_window, "program-name", item.about ? item.about->name.c_str() : "", "version",
                            item.about ? item.about->version.c_str() : "", nullptr);
      break;
    case Predefined::Quit: request_exit_from_outside(app); break;
    case Predefined::CloseWindow: gtk_window_close(gtk_window); break;
    case Predefined::Undo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO); break;
    case Predefined::Redo: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO); break;
    case Predefined::Cut: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT); break;
    case Predefined::Copy: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY); break;
    case Predefined::Paste: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE); break;
    case Predefined::SelectAll: webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case Predefined::Minimize: gtk_window_iconify(gtk_window); break;
    case Predefined::Zoom:
      if (gtk_window_is_maximized(gtk_window)) {
        gtk_window_unmaximize(gtk_window);
      } else {
        gtk_window_maximize(gtk_window);
      }
      break;
    case Predefined::Fullscreen:
      if (window.state & StateFullscreen) {
        gtk_window_unfullscreen(gtk_window);
      } else {
        gtk_window_fullscreen(gtk_window);
      }
      break;
    default: break;
  }
}

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<ItemAction*>(data);
  auto app = action->app.lock();
  auto window = action->window.lock();
  if (!app || !window || !window->window) return;
  if (action->item.kind == MenuItem::Kind::Action) {
    if (app->menu_handler) app->menu_handler(app->handle(), action->item.id);
    return;
  }
  run_predefined(*app, *window, action->item);
}

void drop_action(gpointer data, GClosure*) {
  delete static_cast<ItemAction*>(data);
}

GtkWidget* make_item(AppCore& app, const WeakWindow& window, const MenuItem& item, GtkAccelGroup* accel_group) {
  if (item.kind == MenuItem::Kind::Predefined && item.predefined == Predefined::Separator) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
  gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
  if (item.accelerator) {
    const auto mods = gdk_modifiers(item.accelerator->modifiers);
    if (item.kind == MenuItem::Kind::Predefined && key_left_to_page(item.predefined)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), item.accelerator->keyval, mods);
    } else {
      gtk_widget_add_accelerator(widget, "activate", accel_group, item.accelerator->keyval, mods, GTK_ACCEL_VISIBLE);
    }
  }
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                        new ItemAction{app.weak_from_this(), window, item}, &drop_action,
                        static_cast<GConnectFlags>(0));
  return widget;
}

}  // namespace

void install_menu_bar(AppCore& app, WindowCore& window) {
  if (!window.window || !window.box) return;
  if (window.menu_bar) {
    gtk_widget_destroy(window.menu_bar);
    window.menu_bar = nullptr;
  }
  if (window.accel_group) {
    gtk_window_remove_accel_group(window.window, window.accel_group);
    g_object_unref(window.accel_group);
    window.accel_group = nullptr;
  }
  if (!app.menu_bar || app.menu_bar->menus.empty()) return;

  auto window_ref = app.windows.find(window.label);
  const WeakWindow weak = window_ref != app.windows.end() ? WeakWindow(window_ref->second) : WeakWindow();
  GtkAccelGroup* accel_group = gtk_accel_group_new();
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& submenu : app.menu_bar->menus) {
    GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
    for (const MenuItem& item : visible_items(submenu.items)) {
      GtkWidget* widget = make_item(app, weak, item, accel_group);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  gtk_box_pack_start(window.box, bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(window.box, bar, 0);
  gtk_widget_show_all(bar);
  gtk_window_add_accel_group(window.window, accel_group);
  window.menu_bar = bar;
  window.accel_group = accel_group;
}

}  // namespace tvfw
