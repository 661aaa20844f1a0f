#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace dravik {

struct ModelSpec {
  std::string_view name;
  uint32_t size_mb;
  std::string_view sha256;  // 64 lower-case hex digits of the published file
};

// The built-in model table, in the order model_list shows it.
extern const std::array<ModelSpec, 6> SPEECH_MODELS;

struct ModelInfo {
  std::string name;
  uint32_t size_mb = 0;
  bool installed = false;
};

// The row named exactly `name` (case-sensitive, untrimmed), or null.
const ModelSpec* find_model_spec(std::string_view name);

// data_dir/models/ggml-<name>.bin for a name of the table, else "Unknown speech model: <name>".
// Does not touch the disk.
Result<std::filesystem::path> model_path(const std::filesystem::path& data_dir,
                                         std::string_view name);

// One entry per table row; `installed` when anything can be inspected at the model's path.
// Never fails.
std::vector<ModelInfo> list_models(const std::filesystem::path& data_dir);

// Removes the model's file; an absent file is no error.
Result<void> delete_model(const std::filesystem::path& data_dir, std::string_view name);

// JSON of the model_list result: [{"name":..,"size_mb":..,"installed":..}, ...].
std::string model_list_json(const std::vector<ModelInfo>& models);

}  // namespace dravik
