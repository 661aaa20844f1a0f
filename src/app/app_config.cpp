#include "app/app_config.h"

#include "app/app_icons.h"
#include "app/app_identity.h"

namespace dravik {

AppConfig builtin_app_config() {
  AppConfig config;
  config.product_name = "Dravik";
  config.version = std::string(kAppVersion);
  config.parsed_version = {1, 0, 3};
  config.identifier = std::string(kAppIdentifier);
  config.frontend_dir = "../dist";
  config.development_url = "http://127.0.0.1:1420/";

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Dravik";
  main.width = 1180;
  main.height = 780;
  main.min_width = 900;
  main.min_height = 600;
  main.create = true;
  main.visible = true;
  main.background_rgba = 0xFFFFFFFFu;

  WindowConfig assistant;
  assistant.label = "assistant";
  assistant.url = "index.html#assistant";
  assistant.title = "Dravik Assistant";
  assistant.width = 620;
  assistant.height = 600;
  assistant.min_width = 560;
  assistant.min_height = 120;
  assistant.create = false;
  assistant.visible = false;
  assistant.skip_taskbar = true;
  // It floats over whatever the user works in, so a workspace switch never leaves it behind.
  assistant.every_workspace = true;

  config.windows = {main, assistant};
  // Script sources fall under default-src; the shell adds the interface script's hash.
  config.policy = {
      {"default-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:"}},
      {"connect-src", {"'self'"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
  };
  return config;
}

PackageInfo builtin_package_info() {
  // The values fill PackageInfo by position: name, version, description, crate_name.
  return {"Dravik", std::string(kAppVersion), "Dravik - AI meeting copilot and interview coach", "dravik"};
}

BuiltinGrants builtin_grants() {
  // Only what each page calls: both pages drag their window, copy, confirm and ask whether they
  // are visible (the chat's claim test); only the floating assistant resizes itself.
  const std::set<std::string> shared = {"window.start_dragging", "window.toggle_maximize", "window.is_visible",
                                        "clipboard.write_text", "dialog.ask"};
  // A copy, so the extra grant below does not reach the main window's set.
  std::set<std::string> assistant = shared;
  assistant.insert("window.set_size");
  return BuiltinGrants({{"main", shared}, {"assistant", assistant}});
}

ShellContext build_context(std::shared_ptr<const AssetTable> assets, Automation automation) {
  AppConfig config = builtin_app_config();
  ShellContext context;
  context.product_name = config.product_name;
  context.version = config.version;
  context.identifier = config.identifier;
  // The configuration is a local copy, so its windows and policy can be moved out once the strings
  // are taken.
  context.windows = std::move(config.windows);
  context.policy = std::move(config.policy);
  context.assets = std::move(assets);
  context.grants = builtin_grants();
  context.window_icon_png = std::string(window_icon_png());
#ifdef NDEBUG
  // NDEBUG decides at compile time: a build that defines it, as release builds usually do, has the
  // developer tools off.
  context.developer_tools = false;
#else
  context.developer_tools = true;
#endif
  context.automation = automation == Automation::on;
  return context;
}

}  // namespace dravik
