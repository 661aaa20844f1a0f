#include "transcribe/speech_models.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/os_error.h"

namespace dravik {

const std::array<ModelSpec, 6> SPEECH_MODELS{{
    {"tiny.en", 75, "921e4cf8686fdd993dcd081a5da5b6c365bfde1162e72b08d75ac75289920b1f"},
    {"base.en", 142, "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002"},
    {"small.en", 466, "c6138d6d58ecc8322097e0f987c32f1be8bb0a18532a3f88f734d1bbf9c41e5d"},
    {"base", 142, "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"},
    {"small", 466, "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"},
    {"medium", 1500, "6c14d5adee5f86394037b4e4e8b59f1673b6cee10e3cf0b11bbdbee79c156208"},
}};

const ModelSpec* find_model_spec(std::string_view name) {
  for (const auto& spec : SPEECH_MODELS) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

Result<std::filesystem::path> model_path(const std::filesystem::path& data_dir,
                                         std::string_view name) {
  if (!find_model_spec(name)) return make_error("Unknown speech model: " + std::string(name));
  return data_dir / "models" / ("ggml-" + std::string(name) + ".bin");
}

std::vector<ModelInfo> list_models(const std::filesystem::path& data_dir) {
  std::vector<ModelInfo> out;
  for (const auto& spec : SPEECH_MODELS) {
    bool installed = false;
    if (auto path = model_path(data_dir, spec.name)) {
      struct stat info;
      installed = ::stat(path.value().c_str(), &info) == 0;
    }
    out.push_back({std::string(spec.name), spec.size_mb, installed});
  }
  return out;
}

Result<void> delete_model(const std::filesystem::path& data_dir, std::string_view name) {
  auto path = TRY(model_path(data_dir, name));
  // A file is removed, never a directory that happens to sit at the model's path.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return make_error(os_error_text(errno));
  return {};
}

std::string model_list_json(const std::vector<ModelInfo>& models) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& model : models) {
    nlohmann::ordered_json item;
    item["name"] = model.name;
    item["size_mb"] = model.size_mb;
    item["installed"] = model.installed;
    array.push_back(std::move(item));
  }
  return array.dump();
}

}  // namespace dravik
