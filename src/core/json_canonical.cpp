#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/json.h"
#include "core/json_string_bytes.h"
#include "core/text.h"

namespace dravik {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the writer uses lower case only
}

// One pass over the text without building a value. Any doubt answers false: the caller then
// takes the general path, so only a true answer has to be exact.
class CanonicalScanner {
 public:
  explicit CanonicalScanner(std::string_view text) : m_text(text) {}

  bool run() {
    enum class Next { value, key, after_value };
    Next next = Next::value;
    while (true) {
      switch (next) {
        case Next::value:
          if (at_end()) return false;
          if (peek() == '{' || peek() == '[') {
            if (m_depth >= kMaxJsonDepth) return false;
            const bool object = peek() == '{';
            ++m_at;
            if (!at_end() && peek() == (object ? '}' : ']')) {
              ++m_at;
              next = Next::after_value;
              break;
            }
            push_level(object);
            next = object ? Next::key : Next::value;
            break;
          }
          if (!scalar()) return false;
          next = Next::after_value;
          break;
        case Next::key:
          if (!key()) return false;
          next = Next::value;
          break;
        case Next::after_value: {
          if (m_depth == 0) return at_end();
          if (at_end()) return false;
          const bool object = m_levels[m_depth - 1].object;
          if (peek() == ',') {
            ++m_at;
            next = object ? Next::key : Next::value;
          } else if (peek() == (object ? '}' : ']')) {
            ++m_at;
            --m_depth;
          } else {
            return false;
          }
          break;
        }
      }
    }
  }

 private:
  struct Level {
    bool object = false;
    bool has_key = false;
    std::string last_key;  // decoded, to compare in the byte order of the stored map
  };

  bool at_end() const { return m_at >= m_text.size(); }
  char peek() const { return m_text[m_at]; }

  void push_level(bool object) {
    if (m_depth == m_levels.size()) m_levels.emplace_back();
    Level& level = m_levels[m_depth++];
    level.object = object;
    level.has_key = false;
  }

  // A member name, strictly after the previous one of its object, then ':'.
  bool key() {
    m_key.clear();
    if (!string(&m_key)) return false;
    Level& level = m_levels[m_depth - 1];
    if (level.has_key && !(std::string_view(level.last_key) < std::string_view(m_key)))
      return false;
    level.last_key.swap(m_key);
    level.has_key = true;
    if (at_end() || peek() != ':') return false;
    ++m_at;
    return true;
  }

  bool scalar() {
    switch (peek()) {
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  bool literal(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) return false;
    m_at += word.size();
    return true;
  }

  // A string exactly as the writer escapes it; `decoded` (when given) receives its bytes.
  bool string(std::string* decoded) {
    if (at_end() || peek() != '"') return false;
    ++m_at;
    std::size_t run = m_at;
    while (m_at < m_text.size()) {
      const auto c = static_cast<unsigned char>(m_text[m_at]);
      const std::uint8_t kind = kJsonStringByte[c];
      if (kind == 0) {
        ++m_at;
        continue;
      }
      if (kind == 2) {
        std::size_t length = 0;
        if (!decode_utf8_at(m_text, m_at, length)) return false;
        m_at += length;
        continue;
      }
      if (decoded) decoded->append(m_text, run, m_at - run);
      if (c == '"') {
        ++m_at;
        return true;
      }
      if (c != '\\') return false;
      int byte = escape();
      if (byte < 0) return false;
      if (decoded) decoded->push_back(static_cast<char>(byte));
      run = m_at;
    }
    return false;
  }

  // The byte of the escape at m_at (a backslash), past it; -1 for one the writer never writes.
  int escape() {
    if (m_at + 1 >= m_text.size()) return -1;
    const char kind = m_text[m_at + 1];
    m_at += 2;
    switch (kind) {
      case '"':
        return '"';
      case '\\':
        return '\\';
      case 'b':
        return '\b';
      case 't':
        return '\t';
      case 'n':
        return '\n';
      case 'f':
        return '\f';
      case 'r':
        return '\r';
      case 'u':
        break;
      default:
        return -1;
    }
    if (m_at + 4 > m_text.size() || m_text[m_at] != '0' || m_text[m_at + 1] != '0') return -1;
    const int high = hex_digit(m_text[m_at + 2]);
    const int low = hex_digit(m_text[m_at + 3]);
    if (high < 0 || high > 1 || low < 0) return -1;
    m_at += 4;
    const int byte = high * 16 + low;
    const bool has_short_form =
        byte == '\b' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
    return has_short_form ? -1 : byte;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // JSON number grammar, then the value must write back as the same text: integers that fit
  // 64 bits without "-0" or leading zeros, other numbers in format_double's layout.
  bool number() {
    const std::size_t start = m_at;
    auto digits = [&] {
      const std::size_t from = m_at;
      while (!at_end() && is_digit(peek())) ++m_at;
      return m_at > from;
    };
    if (!at_end() && peek() == '-') ++m_at;
    if (at_end() || !is_digit(peek())) return false;
    const bool leading_zero = peek() == '0';
    digits();
    if (leading_zero && m_at - start != (m_text[start] == '-' ? 2u : 1u)) return false;
    bool integer = true;
    if (!at_end() && peek() == '.') {
      ++m_at;
      if (!digits()) return false;
      integer = false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++m_at;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++m_at;
      if (!digits()) return false;
      integer = false;
    }
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_at;
    if (integer) {
      if (*first == '-') {
        if (leading_zero) return false;  // "-0" reads as 0
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        return error == std::errc() && end == last;
      }
      std::uint64_t value = 0;
      auto [end, error] = std::from_chars(first, last, value);
      return error == std::errc() && end == last;
    }
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return false;
    return format_double(value) == std::string_view(first, static_cast<std::size_t>(last - first));
  }

  std::string_view m_text;
  std::size_t m_at = 0;
  std::vector<Level> m_levels;  // grows to the deepest nesting seen; m_depth of them are open
  std::size_t m_depth = 0;
  std::string m_key;
};

}  // namespace

bool is_canonical_json(std::string_view text) { return CanonicalScanner(text).run(); }

}  // namespace dravik
