/*
 * Reads one JSON text in a single pass and stores the wanted members straight into EventFields,
 * without building a tree. Scanner is a recursive descent parser: value() looks at the first byte
 * and hands over to object(), array(), string(), number() or literal(), which move m_p past what
 * they accept or return false. child() maps the current object and key to a Target, which tells
 * the next value() where to store. Untracked values are still parsed, just not kept. A false at
 * any level ends the scan, and the partly filled record is dropped.
 */
#include <limits>

#include "ai/event_fields.h"

namespace dravik {
namespace {

// Bounds the recursion of value(), object() and array(), and with it the stack that nested input
// can use.
constexpr std::size_t kMaxDepth = kMaxJsonDepth;

// Bytes that end a plain run inside a string: the quote, the backslash and control characters.
struct StopTable {
  // Indexed by unsigned char; a plain char may be negative for bytes from 0x80 up.
  bool stop[256] = {};
  constexpr StopTable() {
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr StopTable kStops;

// The object whose members are being read. The same key means different slots in different
// objects, as "type" does in Root, Delta and Error. None marks an object that is not tracked.
enum class Node { None, Root, Delta, Message, MessageUsage, Usage, Error, Choice0, ChoiceDelta };

// Where one value goes: a text or count slot, an object whose members are tracked, or the
// "choices" array whose first element is.
struct Target {
  // The defaults describe a value that is parsed and thrown away.
  Node object = Node::None;
  std::optional<std::string>* text = nullptr;
  std::optional<std::int64_t>* count = nullptr;
  bool* is_object = nullptr;
  bool choices = false;
};

class Scanner {
 public:
  Scanner(std::string_view json, EventFields& fields)
      : m_p(json.data()), m_end(json.data() + json.size()), m_fields(fields) {}

  bool run() {
    // A root that is an array or a plain value can still be valid; it just leaves the fields
    // empty.
    if (!value(Target{Node::Root}, 0)) return false;
    skip_space();
    // Only white space may follow the value, so "{} x" is refused.
    return m_p == m_end;
  }

 private:
  void skip_space() {
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
  }

  bool literal(std::string_view word) {
    // The length is tested first so that the comparison stays inside the input. What follows the
    // word is left to the caller: in "truex" the "x" is refused there.
    if (static_cast<std::size_t>(m_end - m_p) < word.size() ||
        std::string_view(m_p, word.size()) != word)
      return false;
    m_p += word.size();
    return true;
  }

  bool value(const Target& target, std::size_t depth) {
    skip_space();
    if (m_p >= m_end) return false;
    switch (*m_p) {
      case '{':
        // The root has depth 0 and each container passes depth + 1 to its contents, so exactly
        // kMaxDepth containers may be nested.
        if (depth >= kMaxDepth) return false;
        // Set only on a real object. Because child() has cleared the flag before, "usage":null
        // leaves it false.
        if (target.is_object) *target.is_object = true;
        return object(target.object, depth + 1);
      case '[':
        if (depth >= kMaxDepth) return false;
        return array(target.choices, depth + 1);
      case '"':
        // The slot is null unless text is wanted here. With "type":5 the number goes to number()
        // with no count slot, and the text stays empty as child() left it.
        return string(target.text);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number(target.count);
    }
  }

  bool object(Node node, std::size_t depth) {
    ++m_p;  // '{'
    skip_space();
    if (m_p < m_end && *m_p == '}') return ++m_p, true;
    // Reused for each member of this object; string() empties it before decoding the next key.
    std::optional<std::string> key;
    for (;;) {
      skip_space();
      // This check also refuses a trailing comma: after the "," in {"a":1,} a quote is required,
      // not "}".
      if (m_p >= m_end || *m_p != '"' || !string(&key)) return false;
      skip_space();
      if (m_p >= m_end || *m_p != ':') return false;
      ++m_p;
      if (!value(child(node, *key), depth)) return false;
      skip_space();
      if (m_p >= m_end) return false;
      if (*m_p == '}') return ++m_p, true;
      if (*m_p != ',') return false;
      ++m_p;
    }
  }

  bool array(bool choices, std::size_t depth) {
    ++m_p;  // '['
    skip_space();
    if (m_p < m_end && *m_p == ']') return ++m_p, true;
    for (std::size_t index = 0;; ++index) {
      Target target;
      if (choices && index == 0) {
        // Set before the element is read, because its kind does not matter; event_fields counts
        // any first element too.
        m_fields.has_first_choice = true;
        target.object = Node::Choice0;
      }
      // After a comma a "]" lands in number(), which refuses it, so [1,] is not valid.
      if (!value(target, depth)) return false;
      skip_space();
      if (m_p >= m_end) return false;
      if (*m_p == ']') return ++m_p, true;
      if (*m_p != ',') return false;
      ++m_p;
    }
  }

  // The slot of a member; a repeated member starts over, so only its last value counts.
  Target child(Node node, const std::string& key_text) {
    std::string_view key(key_text);
    EventFields& f = m_fields;
    Target t;
    // Objects clear all slots beneath them, not just the one named:
    // {"delta":{"text":"a"},"delta":{}} must end with no delta text, as in a tree where the second
    // object replaces the first.
    switch (node) {
      case Node::Root:
        if (key == "type")
          f.type.reset(), t.text = &f.type;
        else if (key == "model")
          f.model.reset(), t.text = &f.model;
        else if (key == "delta")
          reset_delta(), t.object = Node::Delta;
        else if (key == "message")
          reset_message(), t.object = Node::Message;
        else if (key == "usage")
          reset_usage(), t.object = Node::Usage, t.is_object = &f.usage_is_object;
        else if (key == "error")
          reset_error(), t.object = Node::Error, t.is_object = &f.error_is_object;
        else if (key == "choices")
          reset_choices(), t.choices = true;
        break;
      case Node::Delta:
        if (key == "type")
          f.delta_type.reset(), t.text = &f.delta_type;
        else if (key == "text")
          f.delta_text.reset(), t.text = &f.delta_text;
        else if (key == "stop_reason")
          f.delta_stop_reason.reset(), t.text = &f.delta_stop_reason;
        break;
      case Node::Message:
        if (key == "model")
          f.message_model.reset(), t.text = &f.message_model;
        else if (key == "usage")
          reset_message_usage(), t.object = Node::MessageUsage;
        break;
      case Node::MessageUsage:
        if (key == "input_tokens")
          f.message_input_tokens.reset(), t.count = &f.message_input_tokens;
        else if (key == "cache_read_input_tokens")
          f.message_cache_read_tokens.reset(), t.count = &f.message_cache_read_tokens;
        else if (key == "cache_creation_input_tokens")
          f.message_cache_creation_tokens.reset(), t.count = &f.message_cache_creation_tokens;
        break;
      case Node::Usage:
        if (key == "output_tokens")
          f.usage_output_tokens.reset(), t.count = &f.usage_output_tokens;
        else if (key == "prompt_tokens")
          f.usage_prompt_tokens.reset(), t.count = &f.usage_prompt_tokens;
        else if (key == "completion_tokens")
          f.usage_completion_tokens.reset(), t.count = &f.usage_completion_tokens;
        break;
      case Node::Error:
        if (key == "type")
          f.error_type.reset(), t.text = &f.error_type;
        else if (key == "message")
          f.error_message.reset(), t.text = &f.error_message;
        break;
      case Node::Choice0:
        if (key == "finish_reason")
          f.choice_finish_reason.reset(), t.text = &f.choice_finish_reason;
        else if (key == "delta")
          f.choice_content.reset(), t.object = Node::ChoiceDelta;
        break;
      case Node::ChoiceDelta:
        if (key == "content") f.choice_content.reset(), t.text = &f.choice_content;
        break;
      // Everything inside an untracked object is untracked as well, however its keys are named.
      case Node::None:
        break;
    }
    return t;
  }

  void reset_delta() {
    m_fields.delta_type.reset(), m_fields.delta_text.reset(), m_fields.delta_stop_reason.reset();
  }
  void reset_message_usage() {
    m_fields.message_input_tokens.reset(), m_fields.message_cache_read_tokens.reset();
    m_fields.message_cache_creation_tokens.reset();
  }
  void reset_message() { m_fields.message_model.reset(), reset_message_usage(); }
  void reset_usage() {
    m_fields.usage_is_object = false;
    m_fields.usage_output_tokens.reset(), m_fields.usage_prompt_tokens.reset(),
        m_fields.usage_completion_tokens.reset();
  }
  void reset_error() {
    m_fields.error_is_object = false, m_fields.error_type.reset(), m_fields.error_message.reset();
  }
  // Covers the slots of the first element too, so a later "choices":[] leaves nothing of an
  // earlier array.
  void reset_choices() {
    m_fields.has_first_choice = false, m_fields.choice_finish_reason.reset(),
    m_fields.choice_content.reset();
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u" at m_p (which points past the "u").
  bool hex4(unsigned& unit) {
    // Checked up front, so the loop can index m_p[0] to m_p[3] freely. m_p moves only when all
    // four digits are good.
    if (m_end - m_p < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex(m_p[i]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(h);
    }
    m_p += 4;
    return true;
  }

  // Expects a code point that is no surrogate; string() has replaced those. U+20AC takes the
  // three-byte branch and gives E2 82 AC.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12)),
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18)),
          out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A string at m_p (on its '"'); decoded into `out` when it is given. Lone surrogates read as
  // U+FFFD, as the strict reader reads them.
  bool string(std::optional<std::string>* out) {
    ++m_p;
    std::string* text = nullptr;
    // Starts from an empty string, so "" is a present, empty text and not a missing one.
    if (out) text = &out->emplace();
    for (;;) {
      const char* run = m_p;
      while (m_p < m_end && !kStops.stop[static_cast<unsigned char>(*m_p)]) ++m_p;
      // Copies the whole run up to the stop byte at once; bytes from 0x80 up are copied unchanged.
      if (text) text->append(run, m_p);
      if (m_p >= m_end || static_cast<unsigned char>(*m_p) < 0x20) return false;
      if (*m_p == '"') return ++m_p, true;
      ++m_p;  // '\\'
      if (m_p >= m_end) return false;
      char escape = *m_p++;
      char plain = 0;
      switch (escape) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u': {
          unsigned unit;
          if (!hex4(unit)) return false;
          unsigned cp = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            const char* back = m_p;
            if (m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u' && (m_p += 2, hex4(low)) &&
                low >= 0xDC00 && low <= 0xDFFF) {
              // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              m_p = back;
              cp = 0xFFFD;
            }
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
          }
          if (text) append_utf8(*text, cp);
          // Goes on with the loop in string(), past the line that appends `plain`.
          continue;
        }
        default:
          return false;
      }
      if (text) *text += plain;
    }
  }

  bool number(std::optional<std::int64_t>* count) {
    bool negative = false;
    if (m_p < m_end && *m_p == '-') negative = true, ++m_p;
    // value() sends every byte it does not know here, so this line also refuses stray characters,
    // "+1" and ".5".
    if (m_p >= m_end || *m_p < '0' || *m_p > '9') return false;
    // Magnitude in unsigned 64 bits; `fits` turns false on overflow.
    std::uint64_t magnitude = 0;
    bool fits = true;
    // A leading zero stands alone. In "01" the "1" is left over and the caller refuses it.
    if (*m_p == '0') {
      ++m_p;
    } else {
      while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
        auto digit = static_cast<std::uint64_t>(*m_p - '0');
        // Tests before multiplying, so the product cannot wrap. At 1844674407370955161 a next
        // digit 5 just fits the 64 bits, while 6 does not. Once `fits` is false it stays so, and
        // the remaining digits are only skipped.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
          fits = false;
        else
          magnitude = magnitude * 10 + digit;
        ++m_p;
      }
    }
    // 1.0 and 1e3 are valid numbers but give no count, matching count_of for a parsed tree.
    bool whole = true;
    if (m_p < m_end && *m_p == '.') {
      ++m_p, whole = false;
      if (m_p >= m_end || *m_p < '0' || *m_p > '9') return false;
      while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
      ++m_p, whole = false;
      if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
      if (m_p >= m_end || *m_p < '0' || *m_p > '9') return false;
      while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    }
    if (!count) return true;
    count->reset();
    // A number that cannot be a count is still valid JSON, so the scan goes on with the slot
    // empty.
    if (!whole || !fits) return true;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && magnitude <= max) *count = static_cast<std::int64_t>(magnitude);
    // The negative range reaches one further. 9223372036854775808 does not fit the signed type
    // before negation, so it is mapped to the minimum directly.
    if (negative && magnitude <= max + 1)
      *count = magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
    return true;
  }

  const char* m_p;
  const char* m_end;
  EventFields& m_fields;
};

}  // namespace

std::optional<EventFields> scan_event_fields(std::string_view json) {
  EventFields fields;
  // A failed scan may already have filled some fields; returning none keeps them from the caller.
  if (!Scanner(json, fields).run()) return std::nullopt;
  return fields;
}

}  // namespace dravik
