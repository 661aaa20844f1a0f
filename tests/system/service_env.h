#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Skips the test when the service is missing, or fails it when the run requires services.
#define DRAVIK_REQUIRE_SERVICE(available, what)                                  \
  do {                                                                           \
    if (!(available)) {                                                          \
      const char* required = std::getenv("DRAVIK_REQUIRE_SERVICES");             \
      if (required && std::string(required) == "1") FAIL() << what << " is missing"; \
      GTEST_SKIP() << what << " is missing";                                     \
    }                                                                            \
  } while (0)

namespace dravik::testing {

// Runs a shell command line of the test itself (fixed text, no outside input).
inline int run(const std::string& command) { return std::system(command.c_str()); }

inline bool pulse_available() { return std::getenv("PULSE_SERVER") && run("pactl info >/dev/null 2>&1") == 0; }

}  // namespace dravik::testing
