/*
 * Builds the per-user data path from environment variables alone; it neither creates the folder
 * nor checks that it exists.
 */
#include "shell/app_paths.h"

#include <cstdlib>

namespace dravik {

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  // The identifier must stay one path component: after a leading slash, operator/ would drop the
  // base folder, and ".." would climb out of it.
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." || identifier == "..")
    return make_error("The application identifier is not a folder name.");
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/')
    return std::filesystem::path(data_home) / identifier;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return make_error("Could not find the user's data folder: HOME is not set.");
  return std::filesystem::path(home) / ".local" / "share" / identifier;
}

}  // namespace dravik
