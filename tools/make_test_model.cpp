// Writes the tiny random-weight speech model the tests and benchmarks load.
// Usage: make_test_model OUTPUT.bin
#include <cstdio>

#include "whisper_test_model.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.bin\n", argv[0]);
    return 2;
  }
  const std::string error = dravik::tools::write_test_model(argv[1]);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
