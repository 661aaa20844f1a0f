#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

class ByteSource;

// The largest document part read from a DOCX package.
inline constexpr std::uint64_t kMaxDocxBodyBytes = 64ull << 20;

// One left-to-right scan of the document part's markup, keeping only what the document shows:
// the character data of w:t elements (CDATA as written; the five named entities and the numeric
// character references decoded, a reference XML would refuse kept as written), a line feed for
// each paragraph end (an empty <w:p/> too, not one whose mark is hidden), w:br and w:cr, a tab
// for w:tab, a hyphen for w:noBreakHyphen, and a line feed before a text box that follows text.
// Elements are known by namespace, whatever prefix the part's declarations bind to it, and a ">"
// inside a quoted attribute value does not end a tag. Field instructions (with the results of
// fields nested in them), deleted text, the old place of moved text, runs hidden by their own
// w:vanish, layout values and the fallback of an mc:AlternateContent stay out. Not an XML parser.
std::string docx_xml_to_text(std::string_view xml);

// Reads "word/document.xml" from the package and scans it. Errors: "Not a valid DOCX file: ..."
// , "DOCX is missing its document body.", the entry reader's text, "stream did not contain
// valid UTF-8", or the too-large text.
Result<std::string> docx_text_from_source(const ByteSource& source);

}  // namespace dravik
