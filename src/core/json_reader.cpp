/*
 * Turns one JSON text into a Json value, or into an Error naming the first rule it breaks. The
 * text is checked for a byte-order mark, then unpaired surrogate escapes are rewritten, then
 * nlohmann's event parser reports values, keys and brackets to StrictBuilder. The builder keeps a
 * stack of open containers and stops the parse by returning false. The finished value is taken
 * only once the parse has succeeded and the input has proved free of NUL bytes.
 */
#include "core/json.h"

#include <optional>
#include <vector>

namespace dravik {
namespace {
// Accepts either letter case; empty when fewer than four characters remain or one is not a hex
// digit.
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
  // Stays empty while nothing needs changing, so ordinary text is parsed without a copy. The scan
  // keeps reading `text` and writes only here; equal lengths keep each index valid for both.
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
      ++i;
      continue;
    }
    auto unit = hex4(text, i + 2);
    // A malformed escape is left in place for the parser to refuse.
    if (!unit) {
      ++i;
      continue;
    }
    bool lone = false;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      std::optional<unsigned> low;
      if (i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') low = hex4(text, i + 8);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        // A valid pair spans 12 characters: 11 here and one from the loop.
        i += 11;
        continue;
      }
      lone = true;
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      lone = true;
    }
    if (lone) {
      if (!fixed) fixed.emplace(text);
      fixed->replace(i, 6, "\\uFFFD");
    }
    i += 5;
  }
  return fixed;
}

// Builds the value while enforcing the rules the library's own parser lacks.
class StrictBuilder {
 public:
  explicit StrictBuilder(const JsonReadOptions& options) : m_options(options) {}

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
    // The first fault is kept; returning false ends the parse.
    if (!m_error) m_error = std::move(message);
    return false;
  }

  // Returns the address of the stored value, which open() pushes on the stack. Growing an array
  // may move its elements, but those are closed by then, so no pointer on the stack refers to
  // them.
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
    // The size counts containers already open: the 127th is accepted with 126 open, the 128th is
    // refused.
    if (m_stack.size() >= kMaxJsonDepth) {
      return fail("invalid JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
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
}  // namespace

Result<Json> read_json(std::string_view text, const JsonReadOptions& options) {
  // Checked first because the library's lexer would silently skip the mark.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    return Error("invalid JSON: the text begins with a byte-order mark");
  }
  auto fixed = replace_lone_surrogates(text);
  std::string_view input = fixed ? std::string_view(*fixed) : text;
  StrictBuilder builder(options);
  // The duplicate policy runs inside the parse, so a std::exception it throws also becomes an
  // Error.
  try {
    bool ok = Json::sax_parse(input.begin(), input.end(), &builder, Json::input_format_t::json, true, false);
    if (!ok || builder.error()) return Error(builder.error().value_or("invalid JSON"));
  } catch (const std::exception& e) {
    return Error(std::string("invalid JSON: ") + e.what());
  }
  // The library's lexer reads a NUL byte as the end of input. A NUL is never valid JSON, so once
  // a value was read, the first one marks where trailing data begins.
  if (auto nul = input.find('\0'); nul != std::string_view::npos) {
    return Error("invalid JSON: unexpected data after the value at byte " + std::to_string(nul + 1));
  }
  return builder.take();
}

}  // namespace dravik
