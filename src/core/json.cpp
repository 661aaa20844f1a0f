/*
 * Reads JSON text strictly and writes Json values back as compact or indented text, with helpers
 * for error messages. read_json first rewrites lone surrogate escapes, then lets the library's SAX
 * parser drive StrictBuilder, which assembles the value and refuses deep nesting and duplicate
 * keys that the options don't allow. append_json and append_pretty walk a value recursively and
 * append to one string, sharing append_json_string for text. quote_debug and describe_json_value
 * word values for messages, not for JSON output.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace dravik {
namespace {

// Reads four hex digits at `at`, in either case: "00e9" gives 0xE9. Text that is too short or
// holds another character gives nothing.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9') value |= c - '0';
    else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
    else return std::nullopt;
  }
  return value;
}

// The parser refuses \u escapes of unpaired surrogates; the interface's strings may carry them
// (JavaScript strings are UTF-16), so they are rewritten to \uFFFD, which has the same length.
std::optional<std::string> replace_lone_surrogates(std::string_view text) {
  // Stays empty until something needs replacing, so text without lone surrogates is not copied.
  std::optional<std::string> fixed;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    if (i + 1 >= text.size()) break;
    if (text[i + 1] != 'u') {
      // Stepping over the escaped character keeps an escaped quote from ending the string and an
      // escaped backslash from starting another escape.
      ++i;
      continue;
    }
    auto unit = hex4(text, i + 2);
    if (!unit) {
      ++i;
      continue;
    }
    bool lone = false;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      std::optional<unsigned> low;
      if (i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') low = hex4(text, i + 8);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        // A pair is 12 characters; the loop's own increment adds the last one.
        i += 11;
        continue;
      }
      lone = true;
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      lone = true;
    }
    if (lone) {
      if (!fixed) fixed.emplace(text);
      // Both spellings take six characters, so index i means the same place in text and in the
      // copy.
      fixed->replace(i, 6, "\\uFFFD");
    }
    i += 5;
  }
  return fixed;
}

// Builds the value while enforcing the rules the library's own parser lacks.
class StrictBuilder {
 public:
  // Only a reference to the options is kept, so they must outlive the builder.
  explicit StrictBuilder(const JsonReadOptions& options) : m_options(options) {}

  // The parser calls these methods in document order, and a false return stops it.
  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
  bool string(std::string& value) { return add(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    Json& object = *m_stack.back();
    if (object.contains(key)) {
      // The callback gets the nesting depth, 1 for the outermost container, and the key. When it
      // agrees, the old member is erased and the later value takes its place; without a callback a
      // duplicate is an error.
      if (!m_options.allow_duplicate || !m_options.allow_duplicate(m_stack.size(), key)) {
        return fail("duplicate key " + quote_debug(key) + " in JSON object");
      }
      object.erase(key);
    }
    m_key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    std::string text = error.what();
    // The library's wording for trailing data is replaced by a message with the byte position;
    // other messages lose their bracketed prefix.
    if (text.find("expected end of input") != std::string::npos) {
      return fail("invalid JSON: unexpected data after the value at byte " + std::to_string(position));
    }
    auto bracket = text.find("] ");
    if (bracket != std::string::npos) text.erase(0, bracket + 2);
    return fail("invalid JSON: " + text);
  }

  std::optional<std::string> error() const { return m_error; }
  Json take() { return std::move(m_root); }

 private:
  bool fail(std::string message) {
    if (!m_error) m_error = std::move(message);
    return false;
  }

  // Stores a value where the document puts it: as the root, at the end of the open array, or under
  // m_key in the open object. The returned address lets open() push a container on the stack.
  Json* place(Json value) {
    if (m_stack.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Json& parent = *m_stack.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[m_key];
    slot = std::move(value);
    return &slot;
  }

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    // Checked before the push, so exactly kMaxJsonDepth containers may be open at once. The limit
    // also bounds the recursion of the writers for values read here.
    if (m_stack.size() >= kMaxJsonDepth) {
      return fail("invalid JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    // Stack pointers stay valid because only the innermost container grows, and nothing on the
    // stack points into it.
    m_stack.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    m_stack.pop_back();
    return true;
  }

  const JsonReadOptions& m_options;
  Json m_root;
  std::vector<Json*> m_stack;
  std::string m_key;
  std::optional<std::string> m_error;
};

// Length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length;
  // The range for the second byte, narrowed below for four lead bytes: E0 80 and F0 80 would be
  // overlong forms, ED A0 a surrogate and F4 90 beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void append_unsigned(std::string& out, std::uint64_t value) {
  // The longest 64-bit value takes 20 characters, so to_chars can't run out of room.
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_signed(std::string& out, std::int64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_indent(std::string& out, std::size_t level) { out.append(level * 2, ' '); }

void append_pretty(std::string& out, const Json& value, std::size_t level) {
  // Empty containers fall through to append_json and come out as {} or [] on one line.
  if (value.is_object() && !value.empty()) {
    out += "{\n";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ",\n";
      first = false;
      append_indent(out, level + 1);
      append_json_string(out, key);
      out += ": ";
      append_pretty(out, member, level + 1);
    }
    out += '\n';
    append_indent(out, level);
    out += '}';
  } else if (value.is_array() && !value.empty()) {
    out += "[\n";
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ",\n";
      first = false;
      append_indent(out, level + 1);
      append_pretty(out, element, level + 1);
    }
    out += '\n';
    append_indent(out, level);
    out += ']';
  } else {
    append_json(out, value);
  }
}

}  // namespace

Result<Json> read_json(std::string_view text, const JsonReadOptions& options) {
  // The library's parser would skip the mark silently, so it is refused here.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    return Error("invalid JSON: the text begins with a byte-order mark");
  }
  auto fixed = replace_lone_surrogates(text);
  // The view may point into `fixed`, which has to live until parsing is done.
  std::string_view input = fixed ? std::string_view(*fixed) : text;
  StrictBuilder builder(options);
  try {
    // The last two arguments demand the end of input after the value and refuse comments.
    bool ok = Json::sax_parse(input.begin(), input.end(), &builder, Json::input_format_t::json, true, false);
    if (!ok || builder.error()) return Error(builder.error().value_or("invalid JSON"));
  } catch (const std::exception& e) {
    return Error(std::string("invalid JSON: ") + e.what());
  }
  return builder.take();
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // Valid sequences stay in the current run and are copied unescaped; an invalid byte is
      // replaced alone by U+FFFD, so two stray bytes give two marks.
      std::size_t length = utf8_sequence(text, i);
      if (length != 0) {
        i += length;
        continue;
      }
      out.append(text.data() + run, i - run);
      out += "\xEF\xBF\xBD";
      run = ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    run = ++i;
  }
  out.append(text.data() + run, size - run);
  out += '"';
}

void append_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_signed(out, value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      append_unsigned(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      double number = value.get<double>();
      // JSON can't express NaN or infinity, so they become null.
      if (std::isfinite(number)) out += format_double(number);
      else out += "null";
      return;
    }
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append_json(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_json(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::binary: {
      out += '[';
      bool first = true;
      for (auto byte : value.get_binary()) {
        if (!first) out += ',';
        first = false;
        append_unsigned(out, byte);
      }
      out += ']';
      return;
    }
  }
}

std::string write_json(const Json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

std::string write_json_pretty(const Json& value) {
  std::string out;
  append_pretty(out, value, 0);
  return out;
}

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[32];
  // Without a precision, to_chars gives the shortest digits that read back as the same double, 24
  // characters at most.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  auto e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  auto exponent_text = scientific.substr(e + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // Same layout as the Ryu "pretty" format: `point` is where the decimal point falls relative
  // to the first digit.
  const int length = static_cast<int>(digits.size());
  // For 1500, to_chars gives 1.5e+03: digits are 15, exponent 3, point 4 and last 2.
  const int point = exponent + 1;
  const int last = point - length;  // power of ten of the last digit
  if (last >= 0 && point <= 16) {
    // Whole numbers: 1500 is 15, two zeros and .0, and that ending keeps it recognisable as
    // floating point.
    out += digits;
    out.append(static_cast<std::size_t>(last), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    // 12.5 has digits 125 and point 2, so the split falls after the 12.
    out += digits.substr(0, point);
    out += '.';
    out += digits.substr(point);
  } else if (point > -5 && point <= 0) {
    out += "0.";
    // 0.00012 has digits 12 and point -3, so three zeros follow the decimal point.
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    // Very large or small values: 1e16 has point 17 and is written 1e16, and 0.0000015 becomes
    // 1.5e-6.
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

std::string quote_debug(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >> 4) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Names the kind of value and, for scalars other than null, shows it: 1.0 gives floating point
// `1.0`, while containers give only their kind.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_double(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote_debug(value.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::object:
      return "map";
  }
  return "null";
}

}  // namespace dravik
