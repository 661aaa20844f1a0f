#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace dravik {

// The page's origin; calls from pages anywhere else are refused.
inline constexpr std::string_view kAppOrigin = "dravik://localhost";

// One message a page posts through window.webkit.messageHandlers.dravik.
struct BridgeMessage {
  enum class Kind { invoke, emit, builtin };
  Kind kind = Kind::invoke;
  std::string name;                 // command, event or built-in name
  Json args = Json::object();       // invoke and builtin: the arguments object
  Json payload;                     // emit: the event's payload
  std::optional<std::string> target;  // emit: one window label, or every window
};

// Reads one posted text strictly (core's JSON reader). Fails with a sentence naming the fault.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// True when the URI is a page of the program's own origin, "dravik://localhost/...".
bool is_app_uri(std::string_view uri);

// The shell built-ins each window may call; every other combination is refused.
class BuiltinGrants {
 public:
  BuiltinGrants() = default;
  explicit BuiltinGrants(std::map<std::string, std::set<std::string>, std::less<>> by_label)
      : m_by_label(std::move(by_label)) {}
  bool allows(std::string_view label, std::string_view builtin) const;

 private:
  std::map<std::string, std::set<std::string>, std::less<>> m_by_label;
};

// The text refused built-ins answer with.
std::string builtin_refused_text(std::string_view builtin, std::string_view label);

// The reply texts the page's promise resolves with.
std::string bridge_ok(std::string_view value_json);
std::string bridge_err(std::string_view error_text);

// The script that hands an event to a page's listener; lost when none is set yet.
std::string event_script(std::string_view event, std::string_view payload_json);

// The user script run at document start in every window.
std::string label_script(std::string_view label);

}  // namespace dravik
