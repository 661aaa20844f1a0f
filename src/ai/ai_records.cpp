/*
 * Turns the request argument into an AiRequest and writes results, deltas and error sentences as
 * text. ai_request_from_value takes an object or an array; both forms go through read_field, which
 * picks a field by its position in kFieldNames, so one set of readers and error texts serves both.
 * The first reader that fails ends the read with its reason. The writers build their JSON by hand
 * in a fixed member order.
 */
#include "ai/ai_records.h"

#include <array>
#include <string_view>

namespace dravik {
namespace {

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return Error(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Null gives an empty optional, the same as leaving the member out; an empty string stays a
// present value.
Result<std::optional<std::string>> read_optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  return std::optional<std::string>(TRY(read_string(value)));
}

Result<std::optional<std::uint32_t>> read_optional_u32(const Json& value) {
  using Out = std::optional<std::uint32_t>;
  if (value.is_null()) return Out();
  // Unsigned comes first because is_number_integer() is true for unsigned values too. 4294967295
  // passes, 4294967296 is refused with its digits in the message.
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > 0xFFFFFFFFull)
      return Error("invalid value: integer `" + std::to_string(n) + "`, expected u32");
    return Out(static_cast<std::uint32_t>(n));
  }
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n < 0) return Error("invalid value: integer `" + std::to_string(n) + "`, expected u32");
    if (n > 0xFFFFFFFFll)
      return Error("invalid value: integer `" + std::to_string(n) + "`, expected u32");
    return Out(static_cast<std::uint32_t>(n));
  }
  // Numbers with a fraction end here too, even 5.0.
  return Error(invalid_type(value, "u32"));
}

Result<std::optional<std::vector<std::string>>> read_optional_images(const Json& value) {
  using Out = std::optional<std::vector<std::string>>;
  if (value.is_null()) return Out();
  if (!value.is_array()) return Error(invalid_type(value, "a sequence"));
  std::vector<std::string> images;
  images.reserve(value.size());
  // One element that is not a string refuses the whole list. An empty array gives a present but
  // empty list, unlike null.
  for (const auto& element : value) images.push_back(TRY(read_string(element)));
  return Out(std::move(images));
}

// The order matters: it is the element order of the array form, the case numbers in read_field and
// the indexes of the required fields in ai_request_from_value. A change here has to be made in all
// of them.
constexpr std::array<std::string_view, 8> kFieldNames = {
    "request_id", "tier", "system", "messages", "max_tokens", "purpose", "image_jpeg", "images"};

// Fills field `index` from `value`.
Result<void> read_field(AiRequest& request, std::size_t index, const Json& value) {
  switch (index) {
    case 0:
      request.request_id = TRY(read_string(value));
      break;
    case 1:
      request.tier = TRY(read_string(value));
      break;
    case 2:
      request.system = TRY(read_optional_string(value));
      break;
    case 3:
      // Taken as it is, so any JSON kind passes, null included.
      request.messages = value;
      break;
    case 4:
      request.max_tokens = TRY(read_optional_u32(value));
      break;
    case 5:
      request.purpose = TRY(read_optional_string(value));
      break;
    case 6:
      request.image_jpeg = TRY(read_optional_string(value));
      break;
    case 7:
      request.images = TRY(read_optional_images(value));
      break;
  }
  return {};
}

// Writes no comma, so callers place the separators themselves.
void append_field(std::string& out, std::string_view key, std::string_view text) {
  append_json_string(out, key);
  out += ':';
  append_json_string(out, text);
}

}  // namespace

std::string AiError::message() const {
  switch (kind) {
    case AiErrorKind::NoKey:
      return "No API key saved for the selected AI provider. Add one in Settings.";
    case AiErrorKind::BadKey:
      return "The API key was rejected. Check it in Settings.";
    case AiErrorKind::RateLimited:
      // With no wait time the sentence stops short; 30 gives "Try again in 30s.", and a present 0
      // still prints "0s".
      if (!retry_after_secs) return "Rate limit reached.";
      return "Rate limit reached. Try again in " + std::to_string(*retry_after_secs) + "s.";
    case AiErrorKind::Overloaded:
      return "The AI service is temporarily overloaded. Try again shortly.";
    case AiErrorKind::Timeout:
      return "The request timed out.";
    case AiErrorKind::Cancelled:
      return "Cancelled.";
    case AiErrorKind::Refused:
      return "The model declined this request.";
    case AiErrorKind::NoModel:
    case AiErrorKind::KeyUnreadable:
      return text;
    case AiErrorKind::Api:
      return "API error (" + std::to_string(status) + "): " + text;
    case AiErrorKind::Network:
      return "Network error: " + text;
    case AiErrorKind::NoQuota:
      if (text.empty()) return "The account has no quota left with the AI provider.";
      return "The account has no quota left with the AI provider: " + text;
    case AiErrorKind::NotAnswer:
      return text;
  }
  return text;
}

Result<AiRequest> ai_request_from_value(const Json& value) {
  AiRequest request;
  if (value.is_array()) {
    std::size_t n = value.size();
    // In the array form position is the only name, so all eight elements must be there and an
    // unused optional field is passed as null.
    if (n < kFieldNames.size())
      return Error("invalid length " + std::to_string(n) +
                   ", expected struct AiRequest with 8 elements");
    if (n > kFieldNames.size())
      return Error("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    for (std::size_t i = 0; i < n; ++i) TRY(read_field(request, i, value[i]));
    return request;
  }
  if (!value.is_object()) return Error(invalid_type(value, "struct AiRequest"));

  // Records presence, not content: a null "messages" counts as given.
  std::array<bool, 8> seen{};
  for (const auto& [name, member] : value.items()) {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      // A name that matches no field falls through the loop and is ignored, not refused.
      if (name != kFieldNames[i]) continue;
      TRY(read_field(request, i, member));
      seen[i] = true;
    }
  }
  // Runs after the members are read, so {"tier":5} reports the wrong type and not the missing
  // request_id. If several are absent, the first in this order is named.
  for (std::size_t required : {0u, 1u, 3u}) {
    if (!seen[required]) return Error("missing field `" + std::string(kFieldNames[required]) + "`");
  }
  return request;
}

std::string ai_result_to_json(const AiResult& result) {
  std::string out = "{";
  append_field(out, "text", result.text);
  out += ',';
  append_field(out, "model", result.model);
  out += ",\"input_tokens\":" + std::to_string(result.input_tokens);
  out += ",\"output_tokens\":" + std::to_string(result.output_tokens) + ",";
  append_field(out, "stop_reason", result.stop_reason);
  out += '}';
  return out;
}

std::string ai_delta_to_json(const AiDelta& delta) {
  std::string out = "{";
  append_field(out, "request_id", delta.request_id);
  out += ',';
  append_field(out, "text", delta.text);
  out += '}';
  return out;
}

}  // namespace dravik
