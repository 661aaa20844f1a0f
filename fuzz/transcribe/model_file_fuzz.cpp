// Any file content gets a verdict without crashing, hanging or reading past the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "transcribe/model_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/dravik-model-fuzz-" + std::to_string(::getpid()) + ".bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  (void)dravik::check_model_file(path);
  return 0;
}
