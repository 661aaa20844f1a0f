#pragma once

#include <memory>

#include "shell/asset_table.h"

namespace dravik {

// The interface files compiled into this program (generated at build time).
std::shared_ptr<const AssetTable> embedded_assets();

}  // namespace dravik
