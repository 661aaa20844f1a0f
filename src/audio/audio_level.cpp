/*
 * Writes floats and level events as JSON text by hand, so a float keeps its own shortest digits
 * instead of the longer ones it would show as a double.
 */
#include "audio/audio_level.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace dravik {

std::string float_json(float value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  const auto e = text.find('e');
  if (e == std::string::npos) {
    // A whole number gets a fraction, so 1 is written "1.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // to_chars pads the exponent ("1e-07"); JSON readers take either form, keep the short one.
  std::string mantissa = text.substr(0, e);
  // "1e-07" splits into "1", "-" and "7" and returns as "1e-7"; a plus sign is dropped, so "1e+20"
  // becomes "1e20".
  std::string exponent = text.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "e" + sign + exponent;
}

std::string audio_level_json(std::string_view source, float level) {
  return "{\"source\":" + nlohmann::json(std::string(source)).dump() +
         ",\"level\":" + float_json(level) + "}";
}

}  // namespace dravik
