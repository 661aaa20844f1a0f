#include "documents/docx_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/text.h"
#include "documents/text_file.h"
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
std::optional<char32_t> numeric_reference(std::string_view text, std::size_t at, std::size_t& length) {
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
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                       (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
  if (!allowed) return std::nullopt;
  length = i + 1 - at;
  return static_cast<char32_t>(value);
}

// "&amp;" and numeric references in one pass, so what either gives is never read again:
// "&amp;#39;" stays "&#39;" and "&#38;amp;" stays "&amp;". Anything else after "&" is kept.
void append_amp_and_numeric(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  for (std::size_t amp; (amp = text.find('&', pos)) != std::string_view::npos;) {
    out.append(text, pos, amp - pos);
    std::size_t length = 0;
    if (text.substr(amp, 5) == "&amp;") {
      out.push_back('&');
      pos = amp + 5;
    } else if (auto character = numeric_reference(text, amp, length)) {
      append_utf8(out, *character);
      pos = amp + length;
    } else {
      out.push_back('&');
      pos = amp + 1;
    }
  }
  out.append(text, pos);
}

void append_decoded(std::string& out, std::string_view run) {
  if (run.find('&') == std::string_view::npos) {
    out.append(run);
    return;
  }
  // Each named entity is replaced over the whole run before the next, "&amp;" (with the numeric
  // references) last, so "&amp;lt;" stays "&lt;".
  std::string text(run);
  auto replace_all = [&text](std::string_view from, std::string_view to) {
    if (text.find(from) == std::string::npos) return;
    std::string next;
    next.reserve(text.size());
    std::size_t start = 0, found;
    while ((found = text.find(from, start)) != std::string::npos) {
      next.append(text, start, found - start);
      next.append(to);
      start = found + from.size();
    }
    next.append(text, start, std::string::npos);
    text = std::move(next);
  };
  replace_all("&lt;", "<");
  replace_all("&gt;", ">");
  replace_all("&quot;", "\"");
  replace_all("&apos;", "'");
  append_amp_and_numeric(out, text);
}

// What the scan needs of a tag: its element name and whether it opens, closes or is empty.
struct Tag {
  std::string_view name;
  bool closing = false;
  bool empty = false;
};

Tag read_tag(std::string_view inside) {
  Tag tag;
  tag.closing = inside.starts_with('/');
  if (tag.closing) inside.remove_prefix(1);
  tag.empty = inside.ends_with('/');
  tag.name = inside.substr(0, inside.find_first_of(" \t\r\n/"));
  return tag;
}

// Depth of the elements whose content the document does not show, one counter each so a stray
// end tag of one cannot end the other.
struct Hidden {
  int fallback = 0;    // mc:Fallback, the copy of an mc:Choice for older readers
  int moved_from = 0;  // w:moveFrom, the old place of moved text

  bool any() const { return fallback > 0 || moved_from > 0; }
  void update(const Tag& tag) {
    int* depth = tag.name == "mc:Fallback" ? &fallback : tag.name == "w:moveFrom" ? &moved_from : nullptr;
    if (!depth || tag.empty) return;
    *depth = tag.closing ? std::max(*depth - 1, 0) : *depth + 1;
  }
};

// The character a run-content element without attributes stands for, or NUL.
char run_character(std::string_view inside) {
  while (!inside.empty() && inside.back() == '/') inside.remove_suffix(1);
  inside = trim_unicode(inside);
  if (inside == "w:tab") return '\t';
  if (inside == "w:cr") return '\n';
  if (inside == "w:noBreakHyphen") return '-';
  return '\0';
}

}  // namespace

std::string docx_xml_to_text(std::string_view xml) {
  std::string out;
  Hidden hidden;
  bool in_text = false;  // between <w:t> and </w:t>
  std::size_t pos = 0;
  for (;;) {
    std::size_t open = xml.find('<', pos);
    if (open == std::string_view::npos) break;
    if (in_text && !hidden.any()) append_decoded(out, xml.substr(pos, open - pos));
    std::size_t close = xml.find('>', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view inside = xml.substr(open + 1, close - open - 1);
    const Tag tag = read_tag(inside);
    hidden.update(tag);
    if (tag.name == "w:t") in_text = !tag.closing && !tag.empty;
    pos = close + 1;
    if (hidden.any()) continue;
    if (tag.closing) {
      if (tag.name == "w:p") out.push_back('\n');
    } else if (tag.name == "w:br") {
      out.push_back('\n');
    } else if (tag.name == "w:txbxContent") {
      // A text box's text is a block of its own, even when its anchor follows text.
      if (!out.empty() && out.back() != '\n') out.push_back('\n');
    } else if (char c = run_character(inside)) {
      out.push_back(c);
    }
  }
  return out;
}

Result<std::string> docx_text_from_source(const ByteSource& source) {
  auto archive = ZipArchive::open(source);
  if (!archive) return Error("Not a valid DOCX file: " + archive.error().message());
  const ZipEntry* body = archive.value().find("word/document.xml");
  if (!body || !archive.value().check_readable(*body)) return Error("DOCX is missing its document body.");
  std::string xml = TRY(archive.value().read(*body, kMaxDocxBodyBytes,
                                             "The DOCX document body is larger than 64 MiB."));
  if (!is_valid_utf8(xml)) return Error(std::string(kInvalidUtf8Text));
  return docx_xml_to_text(xml);
}

}  // namespace dravik
