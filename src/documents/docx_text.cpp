#include "documents/docx_text.h"

#include "core/text.h"
#include "documents/text_file.h"
#include "documents/zip_reader.h"

namespace dravik {
namespace {

void append_decoded(std::string& out, std::string_view run) {
  // Each entity is replaced over the whole run before the next, "&amp;" last, so "&amp;lt;"
  // stays "&lt;".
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
  if (text.find('&') != std::string::npos) {
    replace_all("&lt;", "<");
    replace_all("&gt;", ">");
    replace_all("&quot;", "\"");
    replace_all("&apos;", "'");
    replace_all("&amp;", "&");
  }
  out.append(text);
}

}  // namespace

std::string docx_xml_to_text(std::string_view xml) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t open = xml.find('<', pos);
    if (open == std::string_view::npos) break;
    append_decoded(out, xml.substr(pos, open - pos));
    std::size_t close = xml.find('>', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view inside = xml.substr(open + 1, close - open - 1);
    if (inside == "/w:p" || inside.starts_with("w:br")) {
      out.push_back('\n');
    } else {
      while (!inside.empty() && inside.back() == '/') inside.remove_suffix(1);
      if (trim_unicode(inside) == "w:tab") out.push_back('\t');
    }
    pos = close + 1;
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
