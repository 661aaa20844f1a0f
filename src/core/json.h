#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace dravik {

// Generic JSON values. Objects are std::map based, so their members iterate in ascending byte
// order of the keys, which is the order the canonical writer needs.
using Json = nlohmann::json;

// Decides whether a repeated object key is acceptable (the later value then wins). `depth` is
// the nesting level of the object holding the key, the outermost value being level 1.
using DuplicateKeyPolicy = std::function<bool(std::size_t depth, std::string_view key)>;

struct JsonReadOptions {
  // Empty: every repeated key refuses the text.
  DuplicateKeyPolicy allow_duplicate;
};

// Arrays and objects may nest this deep; one more level refuses the text.
inline constexpr std::size_t kMaxJsonDepth = 127;

// Reads one whole JSON text (RFC 8259) strictly: a byte-order mark, anything but whitespace after
// the value, nesting past kMaxJsonDepth, invalid UTF-8 and repeated keys (unless the policy
// allows them) are refused with a sentence naming the fault. A \u escape of a lone UTF-16
// surrogate is read as U+FFFD. Never throws; safe from any thread.
Result<Json> read_json(std::string_view text, const JsonReadOptions& options = {});

// The canonical compact text: no whitespace, object members in ascending byte order at every
// depth, strings as UTF-8 with only '"', '\\' and U+0000..U+001F escaped, integers in decimal
// and other numbers in the shortest round-trip form (format_double). Non-finite numbers become
// null. Invalid UTF-8 inside a string is written as U+FFFD.
std::string write_json(const Json& value);
void append_json(std::string& out, const Json& value);

// True when `text` is exactly what write_json writes for the value read_json reads from it, so
// the text can be passed on without reading it. Decided in one pass without building a value;
// false for every text that is not JSON. Safe from any thread.
bool is_canonical_json(std::string_view text);

// The host's own files: two-space indent, one member or element per line, ": " after keys,
// empty containers as {} and [], no line feed after the last line. Same escaping as write_json.
std::string write_json_pretty(const Json& value);

// Appends `text` as a quoted JSON string with the escaping above.
void append_json_string(std::string& out, std::string_view text);

// Shortest text that reads back as the same double: decimal notation with ".0" after a whole
// number for magnitudes from 1e-5 up to below 1e16 (1e2 gives "100.0"), exponent notation
// beyond ("1e300", "1.5e-7"). NaN and infinities give "NaN", "inf" and "-inf".
std::string format_double(double value);

// Names a JSON value the way the argument and record readers quote what they found:
// "null", "boolean `true`", "integer `-3`", "floating point `2.0`", "string \"a\\\"b\"",
// "sequence" or "map".
std::string describe_json_value(const Json& value);

// `text` in double quotes with '"' and '\\' preceded by a backslash and control characters as
// backslash escapes (\n, \r, \t, \0, others \u{1b}); the quoting of fault messages and found
// strings.
std::string quote_debug(std::string_view text);

}  // namespace dravik
