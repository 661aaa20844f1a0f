#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/asset_table.h"
#include "shell/bridge.h"
#include "shell/content_policy.h"
#include "shell/window_config.h"

namespace dravik {

// What the real shell is built from: the built-in configuration and the embedded interface.
struct ShellContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  ContentPolicy policy;
  std::shared_ptr<const AssetTable> assets;
  BuiltinGrants grants;
  std::string window_icon_png;  // empty: the windows get no icon
  bool developer_tools = false;
  // Started by a WebDriver with --automation: the web context accepts an automation session
  // and hands it the main window's view.
  bool automation = false;
};

}  // namespace dravik
