#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "shell/shell.h"
#include "shell/tray_menu_model.h"

namespace dravik {

// A status-notifier tray icon with its menu (exported over D-Bus by the indicator library).
// Main thread only.
class TrayIcon {
 public:
  // Fails when the icon image cannot be written or the indicator cannot be built.
  static Result<std::unique_ptr<TrayIcon>> create(const TrayConfig& config, MenuHandler on_menu);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void set_visible(bool visible);
  // The text shown beside the icon; empty removes it.
  void set_title(std::string_view title);
  void set_tooltip(std::string_view tooltip);
  // False when the menu has no item with this id.
  bool set_item_enabled(std::string_view item_id, bool enabled);

  struct Impl;

 private:
  explicit TrayIcon(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

}  // namespace dravik
