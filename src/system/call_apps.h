#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// One row of the call-application table: process names tried in order, and the name reported.
struct CallApp {
  std::vector<std::string_view> process_names;
  std::string_view display_name;
};

// The ordered table; earlier rows win over later ones whatever the process order.
std::span<const CallApp> call_apps();

// The display name of the first row naming one of the running programs. A trailing ".exe" or
// ".EXE" is dropped from a running name; names compare with ASCII letters folded.
std::optional<std::string> match_call_app(const std::vector<std::string>& process_names);

}  // namespace dravik
