#include "documents/docx_text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/text.h"
#include "documents/text_file.h"
#include "documents/xml_markup.h"
#include "documents/zip_reader.h"

namespace dravik {
namespace {

// A decimal digit's value, or a hex digit's (either case) when hex; -1 for anything else.
int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a numeric reference ("&#65;", "&#x41;") at `at` names, with the reference's
// length; none unless it is one an XML reader accepts: digits (lower-case "x" for hex), the
// semicolon, and a character XML allows (a Unicode scalar value, not NUL or most controls).
std::optional<char32_t> numeric_reference(std::string_view text, std::size_t at,
                                          std::size_t& length) {
  if (text.substr(at, 2) != "&#") return std::nullopt;
  std::size_t i = at + 2;
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  const std::size_t digits = i;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = digit_value(text[i], hex);
    if (digit < 0) break;
    // Past the last code point the value only has to stay past it, so a long run cannot wrap.
    if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  if (i == digits || i >= text.size() || text[i] != ';') return std::nullopt;
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                       (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                       (value >= 0x10000 && value <= 0x10FFFF);
  if (!allowed) return std::nullopt;
  length = i + 1 - at;
  return static_cast<char32_t>(value);
}

// The five named references and the numeric ones, in one pass, so what a reference gives is
// never read again: "&amp;lt;" stays "&lt;" and "&#38;amp;" stays "&amp;". Anything else after
// "&" is kept.
void append_decoded(std::string& out, std::string_view run) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::size_t pos = 0;
  for (std::size_t amp; (amp = run.find('&', pos)) != std::string_view::npos;) {
    out.append(run, pos, amp - pos);
    const std::string_view rest = run.substr(amp);
    const auto named =
        std::find_if(std::begin(kNamed), std::end(kNamed),
                     [rest](const auto& entity) { return rest.starts_with(entity.first); });
    std::size_t length = 0;
    if (named != std::end(kNamed)) {
      out.push_back(named->second);
      pos = amp + named->first.size();
    } else if (auto character = numeric_reference(run, amp, length)) {
      append_utf8(out, *character);
      pos = amp + length;
    } else {
      out.push_back('&');
      pos = amp + 1;
    }
  }
  out.append(run, pos);
}

constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

enum class Space : std::uint8_t { other, word, compatibility };

// The namespaces the part's declarations bind, in document order: a declaration holds from its
// tag on, which is exact for the root element's (all real files declare there). "w" and "mc"
// start bound, so a fragment without declarations reads as before.
class Namespaces {
 public:
  Namespaces() : m_bound{{"w", Space::word}, {"mc", Space::compatibility}} {}

  void declare(std::string_view attributes) {
    if (attributes.find("xmlns") == std::string_view::npos) return;
    for_each_attribute(
        attributes, [this](std::string_view prefix, std::string_view local, std::string_view uri) {
          const Space space = uri == kWordNamespace            ? Space::word
                              : uri == kCompatibilityNamespace ? Space::compatibility
                                                               : Space::other;
          if (prefix.empty() && local == "xmlns") m_bound.insert_or_assign(std::string(), space);
          if (prefix == "xmlns") m_bound.insert_or_assign(std::string(local), space);
        });
  }

  Space of(std::string_view prefix) const {
    auto found = m_bound.find(prefix);
    return found == m_bound.end() ? Space::other : found->second;
  }

 private:
  std::map<std::string, Space, std::less<>> m_bound;  // "" is the default namespace
};

// The elements whose nesting decides what shows.
enum class Element : std::uint8_t { p, r, rPr, pPr, t, del, move_from, fallback, count, none };

Element element_of(Space space, std::string_view local) {
  if (space == Space::compatibility) return local == "Fallback" ? Element::fallback : Element::none;
  if (space != Space::word) return Element::none;
  static constexpr std::pair<std::string_view, Element> kElements[] = {
      {"p", Element::p},
      {"r", Element::r},
      {"rPr", Element::rPr},
      {"pPr", Element::pPr},
      {"t", Element::t},
      {"del", Element::del},
      {"moveFrom", Element::move_from},
  };
  for (const auto& [name, element] : kElements)
    if (local == name) return element;
  return Element::none;
}

// The open elements that matter, innermost last. An end tag closes its element and whatever was
// left open inside it; one with no such element open changes nothing.
class OpenElements {
 public:
  bool hidden() const { return m_hiding > 0; }
  bool in(Element element) const {
    return element < Element::count && m_open[static_cast<int>(element)] > 0;
  }
  bool innermost_is(Element element) const {
    return !m_stack.empty() && m_stack.back().element == element;
  }

  void open(Element element) {
    // Deleted text, the old place of moved text and the older readers' copy are not shown.
    const bool hides =
        element == Element::del || element == Element::move_from || element == Element::fallback;
    m_stack.push_back({element, hides, false});
    ++m_open[static_cast<int>(element)];
    m_hiding += hides;
  }

  // Whether the closed element was a paragraph whose mark is hidden.
  bool close(Element element) {
    if (!in(element)) return false;
    for (;;) {
      const Entry entry = m_stack.back();
      m_stack.pop_back();
      --m_open[static_cast<int>(entry.element)];
      m_hiding -= entry.hides;
      if (entry.element == element) return entry.mark_hidden;
    }
  }

  // w:vanish in a run's own properties hides the run; in a paragraph mark's, only the mark.
  void vanish() {
    const std::size_t n = m_stack.size();
    if (n < 2 || m_stack[n - 1].element != Element::rPr) return;
    Entry& owner = m_stack[n - 2];
    if (owner.element == Element::r && !owner.hides) {
      owner.hides = true;
      ++m_hiding;
    } else if (owner.element == Element::pPr && n >= 3 && m_stack[n - 3].element == Element::p) {
      m_stack[n - 3].mark_hidden = true;
    }
  }

 private:
  struct Entry {
    Element element;
    bool hides;
    bool mark_hidden;
  };
  std::vector<Entry> m_stack;
  int m_open[static_cast<int>(Element::count)] = {};
  int m_hiding = 0;
};

// Complex fields, innermost last: true while between a field's begin and its separate, where
// everything, a nested field's result too, is instruction.
class Fields {
 public:
  bool in_instruction() const { return m_instructions > 0; }
  void mark(std::string_view type) {
    if (type == "begin") {
      m_fields.push_back(true);
      ++m_instructions;
    } else if (type == "separate" || type == "end") {
      if (m_fields.empty()) return;
      if (m_fields.back()) --m_instructions;
      if (type == "separate")
        m_fields.back() = false;
      else
        m_fields.pop_back();
    }
  }

 private:
  std::vector<bool> m_fields;
  int m_instructions = 0;
};

// The value of the tag's attribute in the WordprocessingML namespace (or without one), if any.
std::optional<std::string_view> word_attribute(const MarkupTag& tag, const Namespaces& spaces,
                                               std::string_view name) {
  std::optional<std::string_view> value;
  for_each_attribute(tag.attributes,
                     [&](std::string_view prefix, std::string_view local, std::string_view v) {
                       if (local == name && (prefix.empty() || spaces.of(prefix) == Space::word))
                         value = v;
                     });
  return value;
}

// The character a run-content element without attributes stands for, or NUL.
char run_character(const MarkupTag& tag) {
  if (!trim_unicode(tag.attributes).empty()) return '\0';
  if (tag.local == "tab") return '\t';
  if (tag.local == "cr") return '\n';
  if (tag.local == "noBreakHyphen") return '-';
  return '\0';
}

// Skips markup that is not a tag at `open` (a comment, CDATA, a processing instruction or a
// declaration), giving where the scan goes on; npos when it never ends. CDATA is kept in
// `cdata`, as written.
std::size_t skip_special(std::string_view xml, std::size_t open, std::string_view& cdata) {
  const std::string_view rest = xml.substr(open);
  auto past = [&](std::string_view start, std::string_view end) {
    const std::size_t found = xml.find(end, open + start.size());
    return found == std::string_view::npos ? found : found + end.size();
  };
  if (rest.starts_with("<!--")) return past("<!--", "-->");
  if (rest.starts_with("<?")) return past("<?", "?>");
  if (rest.starts_with("<![CDATA[")) {
    const std::size_t after = past("<![CDATA[", "]]>");
    if (after != std::string_view::npos) cdata = xml.substr(open + 9, after - 3 - open - 9);
    return after;
  }
  const std::size_t end = markup_tag_end(xml, open);  // a declaration such as <!DOCTYPE …>
  return end == std::string_view::npos ? end : end + 1;
}

}  // namespace

std::string docx_xml_to_text(std::string_view xml) {
  std::string out;
  Namespaces spaces;
  OpenElements open_elements;
  Fields fields;
  // Run content shows outside hidden elements and field instructions; paragraph marks only
  // outside hidden elements.
  auto run_shows = [&] { return !open_elements.hidden() && !fields.in_instruction(); };
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = xml.find('<', pos);
    if (open == std::string_view::npos) break;
    const bool in_text = open_elements.innermost_is(Element::t) && run_shows();
    if (in_text) append_decoded(out, xml.substr(pos, open - pos));
    if (open + 1 < xml.size() && (xml[open + 1] == '!' || xml[open + 1] == '?')) {
      std::string_view cdata;
      pos = skip_special(xml, open, cdata);
      if (pos == std::string_view::npos) break;
      if (in_text) out.append(cdata);
      continue;
    }
    const std::size_t close = markup_tag_end(xml, open);
    if (close == std::string_view::npos) break;
    pos = close + 1;
    const MarkupTag tag = read_markup_tag(xml.substr(open + 1, close - open - 1));
    if (!tag.closing) spaces.declare(tag.attributes);
    const Space space = spaces.of(tag.prefix);
    const Element element = element_of(space, tag.local);
    if (tag.closing) {
      const bool mark_hidden = open_elements.close(element);
      if (element == Element::p && !mark_hidden && !open_elements.hidden()) out.push_back('\n');
      continue;
    }
    if (element == Element::p && tag.empty && !open_elements.hidden()) out.push_back('\n');
    if (element != Element::none && !tag.empty) open_elements.open(element);
    if (space != Space::word) continue;
    if (tag.local == "vanish") {
      const auto value = word_attribute(tag, spaces, "val");
      if (!value || (*value != "false" && *value != "0" && *value != "off")) open_elements.vanish();
    } else if (tag.local == "fldChar") {
      if (auto type = word_attribute(tag, spaces, "fldCharType")) fields.mark(*type);
    } else if (!run_shows()) {
      continue;
    } else if (tag.local == "br") {
      out.push_back('\n');
    } else if (tag.local == "txbxContent") {
      // A text box's text is a block of its own, even when its anchor follows text.
      if (!out.empty() && out.back() != '\n') out.push_back('\n');
    } else if (char c = run_character(tag)) {
      out.push_back(c);
    }
  }
  return out;
}

Result<std::string> docx_text_from_source(const ByteSource& source) {
  auto archive = ZipArchive::open(source);
  if (!archive) return Error("Not a valid DOCX file: " + archive.error().message());
  const ZipEntry* body = archive.value().find("word/document.xml");
  if (!body || !archive.value().check_readable(*body))
    return Error("DOCX is missing its document body.");
  std::string xml = TRY(archive.value().read(*body, kMaxDocxBodyBytes,
                                             "The DOCX document body is larger than 64 MiB."));
  if (!is_valid_utf8(xml)) return Error(std::string(kInvalidUtf8Text));
  return docx_xml_to_text(xml);
}

}  // namespace dravik
