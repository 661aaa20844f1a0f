#include "shell/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <string>

#include "core/diag_log.h"
#include "shell/accelerator.h"

namespace dravik {

struct TrayIcon::Impl {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GtkAccelGroup* accel_group = nullptr;  // lets the menu render accelerator texts
  MenuHandler on_menu;
  std::vector<std::unique_ptr<std::string>> ids;  // item ids the activate callbacks point at
  std::map<std::string, GtkWidget*, std::less<>> items;  // by id; owned by the menu
  std::filesystem::path icon_dir;

  // Also cleans up after a create() that stopped early, hence the null and empty checks. The body
  // runs before on_menu and ids are destroyed, so both still exist while the widgets are released.
  ~Impl() {
    if (indicator) g_object_unref(indicator);
    if (menu) g_object_unref(menu);
    if (accel_group) g_object_unref(accel_group);
    std::error_code ignored;
    if (!icon_dir.empty()) std::filesystem::remove_all(icon_dir, ignored);
  }
};

namespace {

struct Activation {
  TrayIcon::Impl* impl;
  const std::string* id;
};

// Exceptions stop here because they must not unwind through GTK's C code.
void on_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  try {
    if (activation->impl->on_menu) activation->impl->on_menu(*activation->id);
  } catch (const std::exception& error) {
    diag_log(std::string("menu handler failed: ") + error.what());
  } catch (...) {
    diag_log("menu handler failed");
  }
}

// Shows the fixed accelerator text beside the label. The accelerator group is never attached
// to a window, so the keys only label the item and trigger nothing.
void show_accelerator(GtkWidget* item, GtkAccelGroup* group, const std::string& text) {
  auto parsed = parse_accelerator(text);
  if (!parsed) return;
  guint key = 0;
  const std::string& name = parsed.value().key;
  // GDK spells these two names in lower case, so they are mapped by hand. A single letter is
  // lowered first: "K" becomes the keyval of k. A longer name such as "F5" is looked up as it
  // stands.
  if (name == "Space") key = GDK_KEY_space;
  else if (name == "Comma") key = GDK_KEY_comma;
  else if (name.size() == 1) key = gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(name[0])));
  else key = gdk_keyval_from_name(name.c_str());
  unsigned modifiers = 0;
  if (parsed.value().modifiers & Accelerator::control) modifiers |= GDK_CONTROL_MASK;
  if (parsed.value().modifiers & Accelerator::shift) modifiers |= GDK_SHIFT_MASK;
  if (parsed.value().modifiers & Accelerator::alt) modifiers |= GDK_MOD1_MASK;
  if (parsed.value().modifiers & Accelerator::super) modifiers |= GDK_SUPER_MASK;
  gtk_widget_add_accelerator(item, "activate", group, key, static_cast<GdkModifierType>(modifiers), GTK_ACCEL_VISIBLE);
}

GtkWidget* build_menu(TrayIcon::Impl& impl, const std::vector<MenuEntry>& entries) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), impl.accel_group);
  for (const MenuEntry& entry : entries) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case MenuEntry::Kind::separator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuEntry::Kind::submenu:
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(impl, entry.children));
        break;
      case MenuEntry::Kind::item: {
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        gtk_widget_set_sensitive(item, entry.enabled);
        if (!entry.accelerator.empty()) show_accelerator(item, impl.accel_group, entry.accelerator);
        impl.ids.push_back(std::make_unique<std::string>(entry.id));
        impl.items[entry.id] = item;
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new Activation{&impl, impl.ids.back().get()},
                              [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                              static_cast<GConnectFlags>(0));
        break;
      }
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

}  // namespace

TrayIcon::TrayIcon(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
TrayIcon::~TrayIcon() = default;

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(const TrayConfig& config, MenuHandler on_menu) {
  auto impl = std::make_unique<Impl>();
  impl->on_menu = std::move(on_menu);
  impl->accel_group = gtk_accel_group_new();
  // The indicator takes its image from a themed name, so the built-in PNG goes to a private
  // runtime folder.
  const char* runtime = g_get_user_runtime_dir();
  std::filesystem::path dir = std::filesystem::path(runtime) / ("dravik-tray-" + std::to_string(getpid()));
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return make_error("Could not prepare the tray icon image: " + error.message());
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
  // Set only once the folder exists; from here on a failing return lets ~Impl delete it.
  impl->icon_dir = dir;
  // The name carries no extension, as icon lookup expects: id "main" gives dravik-main, stored as
  // dravik-main.png.
  const std::string icon_name = "dravik-" + config.id;
  {
    std::ofstream out(dir / (icon_name + ".png"), std::ios::binary | std::ios::trunc);
    out.write(config.icon_png.data(), static_cast<std::streamsize>(config.icon_png.size()));
    if (!out) return make_error("Could not write the tray icon image.");
  }
  impl->indicator = app_indicator_new_with_path(("dravik_" + config.id).c_str(), icon_name.c_str(),
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
  if (!impl->indicator) return make_error("Could not create the tray icon.");
  app_indicator_set_title(impl->indicator, config.tooltip.c_str());
  impl->menu = build_menu(*impl, config.menu);
  // Turns the floating reference into an owned one, which ~Impl releases.
  g_object_ref_sink(impl->menu);
  app_indicator_set_menu(impl->indicator, GTK_MENU(impl->menu));
  app_indicator_set_status(impl->indicator, APP_INDICATOR_STATUS_ACTIVE);
  // make_unique cannot reach the private constructor.
  return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(impl)));
}

void TrayIcon::set_title(std::string_view title) {
  const std::string text(title);
  app_indicator_set_label(m->indicator, text.c_str(), text.c_str());
}

// The indicator protocol has no tooltip; its title is what hosts show on hover.
void TrayIcon::set_tooltip(std::string_view tooltip) {
  app_indicator_set_title(m->indicator, std::string(tooltip).c_str());
}

bool TrayIcon::set_item_enabled(std::string_view item_id, bool enabled) {
  auto found = m->items.find(item_id);
  if (found == m->items.end()) return false;
  gtk_widget_set_sensitive(found->second, enabled);
  return true;
}

void TrayIcon::set_visible(bool visible) {
  app_indicator_set_status(m->indicator, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

}  // namespace dravik
