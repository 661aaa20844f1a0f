#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace dravik {

// The per-user application data folder: $XDG_DATA_HOME (when absolute), else
// $HOME/.local/share, joined with the identifier. Fails when neither gives a folder.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace dravik
