#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/shell_context.h"

namespace dravik {

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  bool operator==(const SemanticVersion&) const = default;
};

// The built-in configuration, compiled in; nothing of it is read from disk.
struct AppConfig {
  std::string product_name;
  std::string version;
  SemanticVersion parsed_version;
  std::string identifier;
  std::string frontend_dir;     // the interface build the assets come from, relative to src
  std::string development_url;  // the interface's development server
  std::vector<WindowConfig> windows;
  ContentPolicy policy;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string description;
  std::string crate_name;
};

AppConfig builtin_app_config();
PackageInfo builtin_package_info();
// The shell built-ins each window's page may call.
BuiltinGrants builtin_grants();

enum class Automation { off, on };

// Builds the shell's context from the configuration and the embedded assets. Never fails.
ShellContext build_context(std::shared_ptr<const AssetTable> assets, Automation automation);

}  // namespace dravik
