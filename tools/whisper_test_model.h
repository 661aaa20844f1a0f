#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dravik::tools {

struct TestModelShape {
  int32_t n_state = 32;
  int32_t n_head = 1;
  int32_t n_audio_layer = 1;
  int32_t n_text_layer = 1;  // 2 would be read as a distilled model
  uint32_t seed = 1234;
};

// Writes a tiny whisper.cpp model (ggml format, f16 weights, random values, English-only
// vocabulary of 51864 ids with " " at id 220). Returns an error text, empty on success.
std::string write_test_model(const std::filesystem::path& path, const TestModelShape& shape = {});

}  // namespace dravik::tools
