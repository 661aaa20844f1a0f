#pragma once

#include <string>
#include <vector>

namespace dravik {

// One row of the tray menu. A submenu has children and no id; a separator has neither.
struct MenuEntry {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;
  std::string label;
  std::string accelerator;  // fixed text shown beside the label; empty for none
  bool enabled = true;
  std::vector<MenuEntry> children;

  static MenuEntry item(std::string id, std::string label, std::string accelerator = {},
                        bool enabled = true) {
    return {Kind::item, std::move(id), std::move(label), std::move(accelerator), enabled, {}};
  }
  static MenuEntry separator() { return {Kind::separator, {}, {}, {}, true, {}}; }
  static MenuEntry submenu(std::string label, std::vector<MenuEntry> children) {
    return {Kind::submenu, {}, std::move(label), {}, true, std::move(children)};
  }
};

struct TrayConfig {
  std::string id = "main";
  std::string tooltip;
  std::string icon_png;  // PNG file bytes
  std::vector<MenuEntry> menu;
};

}  // namespace dravik
