/*
 * Translates between the text a page posts and the replies and scripts sent back to it.
 * parse_bridge_message turns a JSON object into a BridgeMessage, choosing by "kind" which members
 * it needs and returning the first fault it meets as an error. Other functions check a page's URI
 * and a window's grants. The rest build replies and scripts, quoting plain text but splicing in
 * values that are JSON already.
 */
#include "shell/bridge.h"

namespace dravik {
namespace {

Result<std::string> string_member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return make_error(std::string("The bridge message has no \"") + key + "\".");
  if (!found->is_string()) return make_error(std::string("The bridge message's \"") + key + "\" is not a string.");
  return found->get<std::string>();
}

Result<Json> args_member(const Json& object) {
  auto found = object.find("args");
  // An absent or null "args" counts as no arguments, so a message that parses has an object in
  // args.
  if (found == object.end() || found->is_null()) return Json::object();
  if (!found->is_object()) return make_error("The bridge message's \"args\" is not an object.");
  return *found;
}

// JSON is a JavaScript literal except that older engines refuse raw U+2028 and U+2029.
std::string as_script_literal(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size());
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    // The two characters are the UTF-8 bytes E2 80 A8 and E2 80 A9. Valid JSON can hold them only
    // inside a string, where the escape means the same, so a plain byte search is enough.
    if (i + 2 < json_text.size() && static_cast<unsigned char>(json_text[i]) == 0xE2 &&
        static_cast<unsigned char>(json_text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(json_text[i + 2]) == 0xA8 || static_cast<unsigned char>(json_text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(json_text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out.push_back(json_text[i]);
  }
  return out;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  Json value = TRY(read_json(text));
  if (!value.is_object()) return make_error("The bridge message is not a JSON object.");
  const std::string kind = TRY(string_member(value, "kind"));
  BridgeMessage message;
  if (kind == "invoke") {
    message.kind = BridgeMessage::Kind::invoke;
    message.name = TRY(string_member(value, "cmd"));
    message.args = TRY(args_member(value));
  } else if (kind == "builtin") {
    message.kind = BridgeMessage::Kind::builtin;
    message.name = TRY(string_member(value, "name"));
    message.args = TRY(args_member(value));
  } else if (kind == "emit") {
    message.kind = BridgeMessage::Kind::emit;
    message.name = TRY(string_member(value, "event"));
    if (message.name.empty()) return make_error("The bridge message's \"event\" is empty.");
    auto payload = value.find("payload");
    message.payload = payload == value.end() ? Json() : *payload;
    auto target = value.find("target");
    // An absent or null target leaves message.target empty, which addresses every window.
    if (target != value.end() && !target->is_null()) {
      if (!target->is_string()) return make_error("The bridge message's \"target\" is not a string.");
      message.target = target->get<std::string>();
    }
  } else {
    return make_error("The bridge message kind " + quote_debug(kind) + " is unknown.");
  }
  return message;
}

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  uri.remove_prefix(kAppOrigin.size());
  return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

bool BuiltinGrants::allows(std::string_view label, std::string_view builtin) const {
  auto found = m_by_label.find(label);
  return found != m_by_label.end() && found->second.contains(std::string(builtin));
}

std::string builtin_refused_text(std::string_view builtin, std::string_view label) {
  return "The window " + std::string(label) + " may not use " + std::string(builtin) + ".";
}

std::string bridge_ok(std::string_view value_json) {
  std::string out;
  // The 7 extra bytes are the 6 before the value and the closing brace. The value goes in
  // unchecked, so it must be complete JSON.
  out.reserve(value_json.size() + 7);
  out += "{\"ok\":";
  out += value_json;
  out += '}';
  return out;
}

std::string bridge_err(std::string_view error_text) {
  std::string out = "{\"err\":";
  append_json_string(out, error_text);
  out += '}';
  return out;
}

// The event name is quoted here, but payload_json becomes a script literal as it stands and must
// be valid JSON; GtkShell's emit and emit_to check that before delivery.
std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string script = "window.__DRAVIK_EVENT__ && window.__DRAVIK_EVENT__(";
  append_json_string(script, event);
  script += ", ";
  script += as_script_literal(payload_json);
  script += ");";
  return script;
}

std::string label_script(std::string_view label) {
  std::string script = "window.__DRAVIK_LABEL__ = ";
  append_json_string(script, label);
  script += ";";
  return script;
}

}  // namespace dravik
