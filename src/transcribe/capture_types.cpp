/*
 * Turns a JSON value into CaptureOptions and a CaptureState into JSON text. Both accepted input
 * shapes, object and array, go through read_field, which picks the target member by its position
 * in kFields. The reader stops at the first problem and returns its reason text, so a caller gets
 * either a full set of options or an error.
 */
#include "transcribe/capture_types.h"

#include <array>

namespace dravik {

namespace {

// The order is a contract: it is the element order of the array form and the index that read_field
// switches on. Moving a name here means moving its case there.
constexpr std::array<const char*, 5> kFields{"session_id", "mic", "system", "persist", "consent"};

Result<void> read_field(const Json& value, size_t index, CaptureOptions& out) {
  if (index == 0) {
    if (!value.is_string())
      return make_error("invalid type: " + describe_json_value(value) + ", expected a string");
    out.session_id = value.get<std::string>();
    return {};
  }
  if (!value.is_boolean())
    return make_error("invalid type: " + describe_json_value(value) + ", expected a boolean");
  const bool flag = value.get<bool>();
  switch (index) {
    case 1:
      out.mic = flag;
      break;
    case 2:
      out.system = flag;
      break;
    case 3:
      out.persist = flag;
      break;
    default:
      out.consent = flag;
      break;
  }
  return {};
}

}  // namespace

Result<CaptureOptions> capture_options_from_value(const Json& value) {
  CaptureOptions options;
  if (value.is_array()) {
    if (value.size() < kFields.size()) {
      return make_error("invalid length " + std::to_string(value.size()) +
                        ", expected struct CaptureOptions with 5 elements");
    }
    if (value.size() > kFields.size()) {
      return make_error("invalid length " + std::to_string(value.size()) +
                        ", expected fewer elements in array");
    }
    for (size_t i = 0; i < kFields.size(); ++i) TRY(read_field(value[i], i, options));
    return options;
  }
  if (!value.is_object()) {
    return make_error("invalid type: " + describe_json_value(value) +
                      ", expected struct CaptureOptions");
  }
  // Types are checked before presence, in kFields order rather than the document's. {"mic":1}
  // therefore fails with the boolean type error, although session_id is missing too.
  for (size_t i = 0; i < kFields.size(); ++i) {
    auto it = value.find(kFields[i]);
    if (it != value.end()) TRY(read_field(*it, i, options));
  }
  for (const char* field : kFields) {
    if (!value.contains(field)) return make_error(std::string("missing field `") + field + "`");
  }
  return options;
}

// Built by hand to keep the key order fixed. The session id is the one free text here, so it goes
// through append_json_string.
std::string capture_state_json(const CaptureState& state) {
  std::string out = "{\"active\":";
  out += state.active ? "true" : "false";
  out += ",\"session_id\":";
  append_json_string(out, state.session_id);
  out += ",\"mic\":";
  out += state.mic ? "true" : "false";
  out += ",\"system\":";
  out += state.system ? "true" : "false";
  out += ",\"started_at\":" + std::to_string(state.started_at);
  out += ",\"mic_recording\":";
  out += state.mic_recording ? "true" : "false";
  out += ",\"system_recording\":";
  out += state.system_recording ? "true" : "false";
  out += "}";
  return out;
}

}  // namespace dravik
