/*
 * Turns Json values, strings and doubles into text. The compact form goes through Writer, a buffer
 * in front of the caller's string, with write_value recursing through containers and handing
 * strings to write_string and finite doubles to format_finite_double. The pretty form lays out
 * non-empty containers itself and passes the rest to append_json, so both forms share escaping and
 * number layout. CanonicalScanner accepts just this compact form, so a change to escapes, member
 * order or number layout here must be matched there.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/json.h"
#include "core/json_string_bytes.h"
#include "core/text.h"

namespace dravik {

void append_double(std::string& out, double value);

namespace {
void append_indent(std::string& out, std::size_t level) { out.append(level * 2, ' '); }

// The opening bracket continues the current line, after the key if there is one; `level` indents
// the closing one. {"a":[1]} takes five lines, indented by 0, 2, 4, 2 and 0 spaces.
void append_pretty(std::string& out, const Json& value, std::size_t level) {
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
    // Scalars and empty containers end up here, which gives {} and [] without a line break.
    append_json(out, value);
  }
}

// Collects output in a stack buffer so the hot path is a copy, not a string append per token.
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}
  // The string is complete only after this flush, so nothing else may append to it while a Writer
  // is alive.
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void put(char c) {
    if (m_used == sizeof m_buffer) flush();
    m_buffer[m_used++] = c;
  }
  void write(const char* data, std::size_t size) {
    // Flushing first keeps the output in order, even when a piece larger than the whole buffer
    // then goes straight to the string.
    if (size > sizeof m_buffer - m_used) {
      flush();
      if (size > sizeof m_buffer) {
        m_out.append(data, size);
        return;
      }
    }
    std::memcpy(m_buffer + m_used, data, size);
    m_used += size;
  }
  template <std::size_t N>
  void literal(const char (&text)[N]) {
    // N counts the terminating NUL of the literal, which must not be written.
    write(text, N - 1);
  }
  void flush() {
    m_out.append(m_buffer, m_used);
    m_used = 0;
  }

 private:
  std::string& m_out;
  char m_buffer[8192];
  std::size_t m_used = 0;
};

// Writes the Ryu "pretty" layout of a finite double into `out` (at least 40 bytes); returns
// the length. `point` is where the decimal point falls relative to the first digit.
std::size_t format_finite_double(char* out, double value) {
  char buffer[32];
  // Without a precision this gives the shortest digits that read back as the same double, such as
  // "1.5e-07". The value must be finite: "inf" and "nan" have no 'e', and the loop below stops
  // only at one.
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  char* o = out;
  const char* p = buffer;
  if (*p == '-') {
    *o++ = '-';
    ++p;
  }
  char digits[20];
  int length = 0;
  const char* e = p;
  while (*e != 'e') {
    if (*e != '.') digits[length++] = *e;
    ++e;
  }
  int exponent = 0;
  const char* exponent_text = e + 1;
  // std::from_chars does not accept a leading plus sign.
  if (*exponent_text == '+') ++exponent_text;
  std::from_chars(exponent_text, end, exponent);

  const int point = exponent + 1;
  const int last = point - length;  // power of ten of the last digit
  auto copy = [&](const char* from, int count) {
    std::memcpy(o, from, static_cast<std::size_t>(count));
    o += count;
  };
  // Whole numbers: 100.0 has digits "1", point 3 and last 2, so two zeros and ".0" follow. Zero
  // has point 1 and last 0 and gives "0.0". 1e16 has point 17 and falls through to exponent
  // notation.
  if (last >= 0 && point <= 16) {
    copy(digits, length);
    std::memset(o, '0', static_cast<std::size_t>(last));
    o += last;
    *o++ = '.';
    *o++ = '0';
  } else if (point > 0 && point <= 16) {
    // The point falls inside the digits: 12.5 has digits "125" and point 2.
    copy(digits, point);
    *o++ = '.';
    copy(digits + point, length - point);
  } else if (point > -5 && point <= 0) {
    *o++ = '0';
    *o++ = '.';
    // Zeros between the point and the first digit: 0.00015 has digits "15" and point -3, so three
    // are written. 1e-5, with point -4, is the smallest power of ten written this way.
    std::memset(o, '0', static_cast<std::size_t>(-point));
    o += -point;
    copy(digits, length);
  } else {
    *o++ = digits[0];
    if (length > 1) {
      *o++ = '.';
      copy(digits + 1, length - 1);
    }
    *o++ = 'e';
    // Written afresh to drop the plus sign and zero padding of std::to_chars: "1.5e-07" becomes
    // "1.5e-7".
    o = std::to_chars(o, o + 8, point - 1).ptr;
  }
  return static_cast<std::size_t>(o - out);
}

void write_string(Writer& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.put('"');
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < size) {
    auto c = static_cast<unsigned char>(data[i]);
    std::uint8_t kind = kJsonStringByte[c];
    if (kind == 0) {
      ++i;
      continue;
    }
    if (kind == 2) {
      std::size_t length = 0;
      // A valid sequence stays in the pending run and is copied unchanged with its neighbours.
      if (decode_utf8_at(text, i, length)) {
        i += length;
        continue;
      }
      out.write(data + run, i - run);
      out.literal("\xEF\xBF\xBD");
      // Only one byte is consumed, so decoding resumes at the next one: the bytes 61 FF 62 become
      // "a", U+FFFD, "b".
      run = ++i;
      continue;
    }
    out.write(data + run, i - run);
    switch (c) {
      case '"': out.literal("\\\""); break;
      case '\\': out.literal("\\\\"); break;
      case '\b': out.literal("\\b"); break;
      case '\t': out.literal("\\t"); break;
      case '\n': out.literal("\\n"); break;
      case '\f': out.literal("\\f"); break;
      case '\r': out.literal("\\r"); break;
      default: {
        char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.write(escape, 6);
      }
    }
    run = ++i;
  }
  out.write(data + run, size - run);
  out.put('"');
}

// Recurses once per nesting level and sets no depth limit of its own; values from read_json are
// bounded by kMaxJsonDepth.
void write_value(Writer& out, const Json& value) {
  char number[48];
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out.literal("null");
      return;
    case Json::value_t::boolean:
      if (*value.get_ptr<const Json::boolean_t*>()) out.literal("true");
      else out.literal("false");
      return;
    case Json::value_t::number_integer: {
      char* end = std::to_chars(number, number + sizeof number, *value.get_ptr<const Json::number_integer_t*>()).ptr;
      out.write(number, static_cast<std::size_t>(end - number));
      return;
    }
    case Json::value_t::number_unsigned: {
      char* end = std::to_chars(number, number + sizeof number, *value.get_ptr<const Json::number_unsigned_t*>()).ptr;
      out.write(number, static_cast<std::size_t>(end - number));
      return;
    }
    case Json::value_t::number_float: {
      double d = *value.get_ptr<const Json::number_float_t*>();
      // The layout contains a point or an exponent, so 2.0 is written as "2.0" and reads back as a
      // floating-point number, not an integer.
      if (std::isfinite(d)) out.write(number, format_finite_double(number, d));
      else out.literal("null");
      return;
    }
    case Json::value_t::string:
      write_string(out, *value.get_ptr<const Json::string_t*>());
      return;
    case Json::value_t::array: {
      out.put('[');
      bool first = true;
      for (const auto& element : *value.get_ptr<const Json::array_t*>()) {
        if (!first) out.put(',');
        first = false;
        write_value(out, element);
      }
      out.put(']');
      return;
    }
    case Json::value_t::object: {
      out.put('{');
      bool first = true;
      for (const auto& [key, member] : *value.get_ptr<const Json::object_t*>()) {
        if (!first) out.put(',');
        first = false;
        write_string(out, key);
        out.put(':');
        write_value(out, member);
      }
      out.put('}');
      return;
    }
    case Json::value_t::binary: {
      // JSON has no binary type, so the bytes become an array of numbers: 1 and 255 give [1,255].
      out.put('[');
      bool first = true;
      for (auto byte : value.get_binary()) {
        if (!first) out.put(',');
        first = false;
        char* end = std::to_chars(number, number + sizeof number, static_cast<unsigned>(byte)).ptr;
        out.write(number, static_cast<std::size_t>(end - number));
      }
      out.put(']');
      return;
    }
  }
}

}  // namespace

// `text` must not point into `out`, because a flush may reallocate that string while `text` is
// still being read.
void append_json_string(std::string& out, std::string_view text) {
  Writer writer(out);
  write_string(writer, text);
}

void append_json(std::string& out, const Json& value) {
  Writer writer(out);
  write_value(writer, value);
}

// Unlike write_value, which turns non-finite numbers into null, this spells them out; finite ones
// get the same layout in both.
void append_double(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    char buffer[48];
    out.append(buffer, format_finite_double(buffer, value));
  }
}

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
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
        // Bytes from 0x80 up are copied without a UTF-8 check.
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

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Read as unsigned because values above the signed 64-bit maximum, such as
    // 18446744073709551615, would not fit std::int64_t.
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
