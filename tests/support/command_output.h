#pragma once

#include <cstdio>
#include <string>

namespace dravik::testing {

// Runs a shell command of the test itself (fixed text, no outside input) and returns what it
// printed on standard output, without the trailing line breaks and spaces. Standard error is
// dropped.
inline std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace dravik::testing
