// The menu bar over GtkMenuBar, one per window, rebuilt from the application's description.
#pragma GCC diagnostic ignored "-Wold-style-cast"  // GTK's type macros are C casts

#include "app/framework/gtk_core.h"

namespace tvfw {

namespace {

using WeakWindow = std::weak_ptr<WindowCore>;

// Builds a window's menu bar from the application's description and runs its items, whether
// clicked or called by key. `install_menu_bar` replaces the whole bar; `make_item` gives each item
// other than a separator its own copy of this data, freed with the signal connection, and records
// the keys the window should handle. `activate_menu_shortcut` looks a key press up in that record
// and activates the widget, so keys and clicks both end in `on_item_activate`. The recorded widget
// pointers are valid only as long as the bar they came from.
struct ItemAction {
  std::weak_ptr<AppCore> app;
  WeakWindow window;
  MenuItem item;
};

// Serves only the key shown in the label; `modifier_bits` goes the other way for a real key press.
// `ModCtrl | ModShift` gives `GDK_CONTROL_MASK | GDK_SHIFT_MASK`.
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
      // The arguments are pairs of property name and value, ended by the null pointer.
      gtk_show_about_dialog(gtk_window, "program-name", item.about ? item.about->name.c_str() : "", "version",
                            item.about ? item.about->version.c_str() : "", nullptr);
      break;
    // Takes the same way as an exit request of the system, so it can still be prevented.
    case Predefined::Quit: request_exit_from_outside(app); break;
    // Asks for the close as the window frame's button does, so a handler of the delete event can
    // still refuse it.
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
      // GTK 3 has no getter for fullscreen as it has for maximized, so the recorded window state
      // decides.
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
  // The item may outlive what it acts on, hence the weak pointers; once locked, application and
  // window stay alive until the handler returns.
  if (!app || !window || !window->window) return;
  if (action->item.kind == MenuItem::Kind::Action) {
    // Without a handler, an item of the application does nothing.
    if (app->menu_handler) app->menu_handler(app->handle(), action->item.id);
    return;
  }
  run_predefined(*app, *window, action->item);
}

void drop_action(gpointer data, GClosure*) {
  delete static_cast<ItemAction*>(data);
}

// GTK's accelerator groups cannot serve the menu's keys: they refuse every key with Tab
// (Ctrl+Tab, Ctrl+Shift+Tab), and they match Ctrl+Shift+1 only against the "!" that Shift makes
// of the key. The labels show the keys, and the window's key handler runs them.
GtkWidget* make_item(AppCore& app, WindowCore& window_core, const WeakWindow& window, const MenuItem& item) {
  // A separator gets neither an action nor a key, so it leaves before both are attached.
  if (item.kind == MenuItem::Kind::Predefined && item.predefined == Predefined::Separator) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
  gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
  if (item.accelerator) {
    // This only draws the key beside the label; it does not make GTK react to it.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), item.accelerator->keyval,
                              gdk_modifiers(item.accelerator->modifiers));
    // Copy, for instance, shows its key but is not recorded, so the press goes on to the page;
    // Quit is recorded. Disabled items are recorded too and checked when the key comes.
    const bool own_key = item.kind == MenuItem::Kind::Action || !key_left_to_page(item.predefined);
    if (own_key) window_core.menu_shortcuts.push_back({*item.accelerator, widget});
  }
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                        new ItemAction{app.weak_from_this(), window, item}, &drop_action,
                        static_cast<GConnectFlags>(0));
  return widget;
}

// Other bits of the state, such as Caps Lock, are left out, so they do not keep a shortcut from
// matching.
std::uint32_t modifier_bits(GdkModifierType state) {
  std::uint32_t bits = 0;
  if (state & GDK_SHIFT_MASK) bits |= ModShift;
  if (state & GDK_CONTROL_MASK) bits |= ModCtrl;
  if (state & GDK_MOD1_MASK) bits |= ModAlt;
  if (state & GDK_SUPER_MASK) bits |= ModSuper;
  return bits;
}

}  // namespace

void install_menu_bar(AppCore& app, WindowCore& window) {
  if (!window.window || !window.box) return;
  // The entries point at items of the old bar, so they go before it is destroyed. When the new
  // description has no menus, the window is left with neither bar nor keys.
  window.menu_shortcuts.clear();
  if (window.menu_bar) {
    gtk_widget_destroy(window.menu_bar);
    window.menu_bar = nullptr;
  }
  if (!app.menu_bar || app.menu_bar->menus.empty()) return;

  // The actions need a weak pointer, which only the window map can supply here. A window not yet
  // in the map gets items that do nothing, so it has to be entered first.
  auto window_ref = app.windows.find(window.label);
  const WeakWindow weak = window_ref != app.windows.end() ? WeakWindow(window_ref->second) : WeakWindow();
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& submenu : app.menu_bar->menus) {
    GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const MenuItem& item : visible_items(submenu.items)) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), make_item(app, window, weak, item));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  gtk_box_pack_start(window.box, bar, FALSE, FALSE, 0);
  // Packing appends the bar at the end of the box; this moves it to the top.
  gtk_box_reorder_child(window.box, bar, 0);
  gtk_widget_show_all(bar);
  window.menu_bar = bar;
}

bool activate_menu_shortcut(WindowCore& window, const GdkEventKey& event) {
  if (window.menu_shortcuts.empty() || event.is_modifier) return false;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
  guint base = 0;
  // Translates the physical key again without modifiers. Ctrl+Shift+1 arrives as "!", while `base`
  // becomes "1", and the matcher gets both. If the key has no translation, the reported value
  // stands in.
  if (!gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, static_cast<GdkModifierType>(0), event.group,
                                           &base, nullptr, nullptr, nullptr)) {
    base = event.keyval;
  }
  // X reports the Super key as Mod4; the virtual modifier is what the accelerators name.
  auto state = static_cast<GdkModifierType>(event.state);
  gdk_keymap_add_virtual_modifiers(keymap, &state);
  const KeyPress press{event.keyval, base, modifier_bits(state)};
  for (const auto& shortcut : window.menu_shortcuts) {
    if (!accelerator_matches(shortcut.accelerator, press)) continue;
    // The press of a disabled item's key counts as unused and goes back to the caller; later items
    // with the same key are not tried.
    if (!gtk_widget_is_sensitive(shortcut.item)) return false;
    gtk_menu_item_activate(GTK_MENU_ITEM(shortcut.item));
    // Leaves the loop at once: if the activated item's handler rebuilt the bar, the list being
    // walked has been cleared.
    return true;
  }
  return false;
}

}  // namespace tvfw
