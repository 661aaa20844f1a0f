#pragma once

#include <gtest/gtest.h>

#include <cstdio>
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

// A null sink of the test's own that this process's children play into (through PULSE_SINK),
// so tests recording the shared sinks never hear them. `name` must be a fixed test name.
class PrivateSink {
 public:
  explicit PrivateSink(std::string name) : m_name(std::move(name)) {
    FILE* out = ::popen(("pactl load-module module-null-sink sink_name=" + m_name).c_str(), "r");
    char line[32] = {};
    if (out && std::fgets(line, sizeof line, out)) m_module = std::to_string(std::atoi(line));
    if (out) ::pclose(out);
    ::setenv("PULSE_SINK", m_name.c_str(), 1);
  }
  ~PrivateSink() {
    ::unsetenv("PULSE_SINK");
    if (!m_module.empty()) run("pactl unload-module " + m_module);
  }
  PrivateSink(const PrivateSink&) = delete;
  PrivateSink& operator=(const PrivateSink&) = delete;
  std::string monitor() const { return m_name + ".monitor"; }

 private:
  std::string m_name;
  std::string m_module;
};

}  // namespace dravik::testing
