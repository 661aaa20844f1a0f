#include "documents/docx_text.h"

#include <gtest/gtest.h>

#include "documents/zip_fixture.h"
#include "documents/zip_reader.h"

namespace dravik {
namespace {

using testing::document_xml;
using testing::FixtureEntry;
using testing::make_zip;

TEST(DocxXmlToText, ScanCases) {
  struct Case {
    const char* xml;
    const char* text;
  } cases[] = {
      {"<w:p><w:r><w:t>One</w:t></w:r></w:p><w:p><w:r><w:t>Two</w:t></w:r></w:p>", "One\nTwo\n"},
      {"<w:p><w:t>A</w:t></w:p><w:p></w:p><w:p><w:t>B</w:t></w:p>", "A\n\nB\n"},
      {"<w:p><w:t>A</w:t></w:p><w:p/><w:p><w:t>B</w:t></w:p><w:p /><w:p w:rsidR=\"00A1\"/>",
       "A\n\nB\n\n\n"},
      {"<w:t>line</w:t><w:br/><w:t>next</w:t><w:br w:type=\"page\"></w:br>", "line\nnext\n"},
      {"<w:t>a</w:t><w:tab/><w:t>b</w:t><w:tab /><w:tab w:val=\"left\" w:pos=\"720\"/>", "a\tb\t"},
      {"<w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t>", "Hello"},
      {"<w:t>&amp;lt; &lt;b&gt; &quot;q&quot; &apos;s&apos; &#65; &nbsp;</w:t>",
       "&lt; <b> \"q\" 's' A &nbsp;"},
      {"<?xml version=\"1.0\"?><!-- c --><w:pPr/><w:t>x</w:t>", "x"},
      {"<!-- a > b --><w:t>x</w:t>", "x"},
      {"text before<w:t>in</w:t>text after", "in"},
      {"<w:body>\n  <w:p>\n    <w:r><w:t>indented</w:t></w:r>\n  </w:p>\n</w:body>", "indented\n"},
      {"<w:t>open tag never closes <w:p", "open tag never closes "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_xml_to_text(c.xml), c.text) << "xml: " << c.xml;
}

// Only text runs reach the text: what a field, a revision, a drawing's layout or the fallback
// copy of a text box holds stays out, and each of these ends where its own end tag is.
TEST(DocxXmlToText, KeepsOnlyTheShownText) {
  struct Case {
    const char* what;
    const char* xml;
    const char* text;
  } cases[] = {
      {"field instruction, result kept",
       "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> "
       "HYPERLINK "
       "&quot;a.html&quot; \\l &quot;top&quot;</w:instrText></w:r><w:r><w:fldChar "
       "w:fldCharType=\"separate\"/>"
       "</w:r><w:r><w:t>Next:</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>",
       "Next:"},
      {"simple field", "<w:fldSimple w:instr=\" PAGE \"><w:r><w:t>3</w:t></w:r></w:fldSimple>",
       "3"},
      {"deletion out, insertion in",
       "<w:t>a </w:t><w:del w:id=\"1\"><w:r><w:delText>old </w:delText></w:r></w:del>"
       "<w:ins w:id=\"2\"><w:r><w:t>new </w:t></w:r></w:ins><w:t>b</w:t>",
       "a new b"},
      {"moved text once, at its new place",
       "<w:p><w:moveFromRangeStart w:id=\"1\" w:name=\"m\"/><w:moveFrom "
       "w:id=\"2\"><w:r><w:t>moved</w:t></w:r>"
       "</w:moveFrom><w:moveFromRangeEnd w:id=\"1\"/><w:r><w:t>stays</w:t></w:r></w:p>"
       "<w:p><w:moveTo w:id=\"3\"><w:r><w:t>moved</w:t></w:r></w:moveTo></w:p>",
       "stays\nmoved\n"},
      {"a moved paragraph mark hides nothing",
       "<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"4\" "
       "w:author=\"A\"/></w:rPr></w:pPr><w:r><w:t>kept</w:t></w:r></w:p>",
       "kept\n"},
      {"choice read, fallback not",
       "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor>"
       "<wp:positionH><wp:align>center</wp:align></wp:positionH><wp:positionV><wp:posOffset>635</"
       "wp:posOffset>"
       "</wp:positionV><w:txbxContent><w:p><w:r><w:t>In the "
       "box</w:t></w:r></w:p></w:txbxContent></wp:anchor>"
       "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>In "
       "the box</w:t>"
       "</w:r></w:p></w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
       "<w:r><w:t>After</w:t></w:r></w:p>",
       "In the box\nAfter\n"},
      {"a fallback inside a fallback",
       "<mc:Fallback><mc:Fallback><w:t>x</w:t></mc:Fallback><w:t>y</w:t></mc:Fallback><w:t>z</w:t>",
       "z"},
      {"a stray end tag hides nothing later",
       "</mc:Fallback></w:moveFrom><mc:Fallback/><w:moveFrom/><w:t>seen</w:t>", "seen"},
      {"a text box after text starts a line",
       "<w:p><w:r><w:t>Languages:</w:t></w:r><w:r><w:txbxContent><w:p><w:r><w:t>English</w:t></"
       "w:r></w:p>"
       "</w:txbxContent></w:r></w:p>",
       "Languages:\nEnglish\n\n"},
      {"run characters",
       "<w:t>a</w:t><w:cr/><w:t>b</w:t><w:noBreakHyphen/><w:t>c</w:t><w:softHyphen/><w:t>d</w:t>",
       "a\nb-cd"},
      {"names that begin like w:t",
       "<w:tbl><w:tr><w:tc><w:tcPr><w:tcW "
       "w:w=\"2640\"/></w:tcPr>cell<w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc>"
       "</w:tr></w:tbl><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>",
       "A\n"},
      {"an empty run text", "<w:t/>between<w:t />tags<w:t></w:t>", ""},
      {"spaced run text", "<w:t xml:space=\"preserve\"> two  spaces </w:t>", " two  spaces "},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_xml_to_text(c.xml), c.text) << c.what << ": " << c.xml;
}

#define WORD_NS "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
#define COMPAT_NS "http://schemas.openxmlformats.org/markup-compatibility/2006"

// The part is read as the XML it is: names by the namespace their prefix is bound to, quoted
// values that hold ">", CDATA and comments; and what the document hides by direct formatting, by
// a deletion or inside a field's instruction stays out.
TEST(DocxXmlToText, ReadsThePartAsXml) {
  struct Case {
    const char* what;
    const char* xml;
    const char* text;
  } cases[] = {
      {"another prefix for the WordprocessingML namespace",
       "<ns0:document xmlns:ns0=\"" WORD_NS
       "\"><ns0:body><ns0:p><ns0:r><ns0:t>One</ns0:t></ns0:r></ns0:p>"
       "<ns0:p><ns0:r><ns0:t>Two</ns0:t></ns0:r></ns0:p></ns0:body></ns0:document>",
       "One\nTwo\n"},
      {"the default namespace, declared in single quotes",
       "<document xmlns='" WORD_NS
       "' xmlns:r='urn:rel'><body><p><r><t>One</t><tab/><t>a</t></r></p>"
       "<p><r><t>Two</t></r></p></body></document>",
       "One\ta\nTwo\n"},
      {"another prefix for markup compatibility",
       "<w:document xmlns:w=\"" WORD_NS "\" xmlns:compat=\"" COMPAT_NS
       "\"><w:p><w:r><compat:AlternateContent>"
       "<compat:Choice "
       "Requires=\"wps\"><w:t>new</w:t></compat:Choice><compat:Fallback><w:t>old</w:t>"
       "</compat:Fallback></compat:AlternateContent></w:r></w:p></w:document>",
       "new\n"},
      {"w bound to another namespace is not WordprocessingML",
       "<w:document xmlns:w=\"urn:not-word\" xmlns:x=\"" WORD_NS "\"><w:p><w:t>other</w:t></w:p>"
       "<x:p><x:t>word</x:t></x:p></w:document>",
       "word\n"},
      {"a > in a quoted value of a paragraph mark's move",
       "<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"4\" w:author=\"R&amp;D > "
       "QA\"/></w:rPr></w:pPr><w:r><w:t>kept</w:t>"
       "</w:r></w:p><w:p><w:r><w:t>later</w:t></w:r></w:p>",
       "kept\nlater\n"},
      {"a > in a single-quoted value of a run text",
       "<w:r><w:t xml:space='preserve' w:hint='a>b'>x</w:t></w:r>", "x"},
      {"a run hidden by its own properties",
       "<w:p><w:r><w:t>shown </w:t></w:r><w:r><w:rPr><w:b/><w:vanish/></w:rPr><w:t>hidden "
       "</w:t><w:tab/></w:r>"
       "<w:r><w:t>too</w:t></w:r></w:p>",
       "shown too\n"},
      {"vanish switched off",
       "<w:r><w:rPr><w:vanish w:val=\"false\"/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:vanish "
       "w:val=\"0\"/>"
       "</w:rPr><w:t>b</w:t></w:r><w:r><w:rPr><w:vanish w:val=\"true\"/></w:rPr><w:t>c</w:t></w:r>",
       "ab"},
      {"a hidden paragraph mark joins the paragraph to the next",
       "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>joined "
       "</w:t></w:r></w:p><w:p><w:r><w:t>next</w:t>"
       "</w:r></w:p>",
       "joined next\n"},
      {"vanish in the properties before a tracked change",
       "<w:r><w:rPr><w:rPrChange "
       "w:id=\"1\"><w:rPr><w:vanish/></w:rPr></w:rPrChange></w:rPr><w:t>shown</w:t></w:r>",
       "shown"},
      {"run text inside a deletion",
       "<w:t>a </w:t><w:del w:id=\"1\"><w:r><w:t>gone </w:t></w:r></w:del><w:t>b</w:t>", "a b"},
      {"a field nested in another field's instruction",
       "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> IF </w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:instrText> = 1 \"accepted\" \"\" "
       "</w:instrText></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>accepted</w:t></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>",
       "accepted"},
      {"three fields deep",
       "<w:fldChar w:fldCharType=\"begin\"/><w:fldChar w:fldCharType=\"begin\"/><w:fldChar "
       "w:fldCharType=\"begin\"/>"
       "<w:fldChar w:fldCharType=\"separate\"/><w:t>3</w:t><w:fldChar w:fldCharType=\"end\"/>"
       "<w:fldChar w:fldCharType=\"separate\"/><w:t>2</w:t><w:fldChar w:fldCharType=\"end\"/>"
       "<w:fldChar w:fldCharType=\"separate\"/><w:t>1</w:t><w:fldChar w:fldCharType=\"end\"/><w:t> "
       "after</w:t>",
       "1 after"},
      {"a field in another field's result",
       "<w:fldChar w:fldCharType=\"begin\"/><w:fldChar w:fldCharType=\"separate\"/><w:t>outer "
       "</w:t>"
       "<w:fldChar w:fldCharType=\"begin\"/><w:fldChar w:fldCharType=\"separate\"/><w:t>inner</w:t>"
       "<w:fldChar w:fldCharType=\"end\"/><w:fldChar w:fldCharType=\"end\"/>",
       "outer inner"},
      {"stray field marks change nothing",
       "<w:fldChar w:fldCharType=\"end\"/><w:fldChar w:fldCharType=\"separate\"/><w:t>seen</w:t>",
       "seen"},
      {"CDATA in run text", "<w:t><![CDATA[a < b & c]]></w:t><w:t>x<![CDATA[]]>y</w:t>",
       "a < b & cxy"},
      {"CDATA and comments outside run text",
       "<![CDATA[<w:t>no</w:t>]]><!-- <w:t>no</w:t> --><w:t>yes</w:t>", "yes"},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_xml_to_text(c.xml), c.text) << c.what << ": " << c.xml;
}

// Numeric references decode to UTF-8 only when an XML reader would take them; any other is kept
// as written, and nothing a reference or "&amp;" gives is decoded again.
TEST(DocxXmlToText, NumericCharacterReferences) {
  struct Case {
    const char* what;
    const char* run;
    const char* text;
  } cases[] = {
      {"decimal", "It&#39;s", "It's"},
      {"decimal, leading zeros", "&#0000065;", "A"},
      {"decimal, two bytes", "Zo&#235;", "Zo\xC3\xAB"},
      {"hex, lower digits", "&#xe9;", "\xC3\xA9"},
      {"hex, upper digits", "&#x20AC;", "\xE2\x82\xAC"},
      {"hex, mixed digits", "&#x1f600;", "\xF0\x9F\x98\x80"},
      {"last code point", "&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"tab and line feed", "a&#9;b&#10;c", "a\tb\nc"},
      {"upper-case X is not XML", "&#X41;", "&#X41;"},
      {"surrogate", "&#xD800;", "&#xD800;"},
      {"surrogate, decimal", "&#57343;", "&#57343;"},
      {"beyond the last code point", "&#x110000;", "&#x110000;"},
      {"beyond, decimal", "&#1114112;", "&#1114112;"},
      {"NUL", "&#0;", "&#0;"},
      {"a control XML refuses", "&#x1B;", "&#x1B;"},
      {"a non-character XML refuses", "&#xFFFE;", "&#xFFFE;"},
      {"no semicolon", "&#39 and", "&#39 and"},
      {"no semicolon at the end", "end &#x41", "end &#x41"},
      {"no digits", "&#;", "&#;"},
      {"no hex digits", "&#x;", "&#x;"},
      {"hex digit in decimal", "&#6A;", "&#6A;"},
      {"space inside", "&# 39;", "&# 39;"},
      {"negative", "&#-39;", "&#-39;"},
      // 2^32 + 65 and 2^64 + 65 would read as "A" in a 32- or 64-bit value that wraps.
      {"decimal that would wrap", "&#4294967361;", "&#4294967361;"},
      {"hex that would wrap", "&#x10000000000000041;", "&#x10000000000000041;"},
      {"a very long run", "&#99999999999999999999999999999999999999;",
       "&#99999999999999999999999999999999999999;"},
      {"escaped reference stays as written", "&amp;#39;", "&#39;"},
      {"a reference that gives an ampersand", "&#38;amp; &#38;lt;", "&amp; &lt;"},
      {"a kept reference before a good one", "&#&#39;", "&#'"},
      {"next to named entities", "&lt;&#39;&gt;&amp;", "<'>&"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(docx_xml_to_text(std::string("<w:t>") + c.run + "</w:t>"), c.text)
        << c.what << ": " << c.run;
}

std::string body_xml() {
  return document_xml({"First paragraph of the document body.", "Second paragraph."});
}

TEST(DocxText, ReadsEveryCompressionMethod) {
  for (std::uint16_t method : {0, 8, 93}) {
    std::string zip = make_zip(
        {{"[Content_Types].xml", "<Types/>", method}, {"word/document.xml", body_xml(), method}});
    MemorySource source(zip);
    auto text = docx_text_from_source(source);
    ASSERT_TRUE(text) << "method " << method << ": " << text.error().message();
    EXPECT_EQ(text.value(), "First paragraph of the document body.\nSecond paragraph.\n")
        << "method " << method;
  }
}

TEST(DocxText, FailuresNameTheFault) {
  FixtureEntry bad_crc{"word/document.xml", body_xml()};
  bad_crc.crc_delta = 1;
  FixtureEntry short_size{"word/document.xml", body_xml()};
  short_size.declared_size = 20;
  FixtureEntry stored_short{"word/document.xml", body_xml(), 0};
  stored_short.declared_size = 10;
  FixtureEntry encrypted{"word/document.xml", body_xml()};
  encrypted.flags = 1;
  FixtureEntry bzip2{"word/document.xml", body_xml(), 0};
  bzip2.method = 12;
  FixtureEntry latin1{"word/document.xml", "<w:t>caf\xE9</w:t>"};
  FixtureEntry wrong_case{"Word/Document.xml", body_xml()};

  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"bad CRC", make_zip({bad_crc}), "Invalid checksum"},
      {"size that lies", make_zip({short_size}),
       "File is larger than its declared uncompressed size"},
      {"stored size that lies", make_zip({stored_short}),
       "File is larger than its declared uncompressed size"},
      {"missing body", make_zip({{"xl/workbook.xml", "<workbook/>"}}),
       "DOCX is missing its document body."},
      {"name differs in case", make_zip({wrong_case}), "DOCX is missing its document body."},
      {"encrypted", make_zip({encrypted}), "DOCX is missing its document body."},
      {"unsupported method", make_zip({bzip2}), "DOCX is missing its document body."},
      {"not UTF-8", make_zip({latin1}), "stream did not contain valid UTF-8"},
      {"plain text", "This is not a ZIP archive at all, just words.",
       "Not a valid DOCX file: invalid Zip archive: could not find central directory end"},
      {"empty", "",
       "Not a valid DOCX file: invalid Zip archive: could not find central directory end"},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes);
    auto text = docx_text_from_source(source);
    ASSERT_FALSE(text) << c.what;
    EXPECT_EQ(text.error().message(), c.error) << c.what;
  }
}

TEST(DocxText, DamagedArchivesFailCleanly) {
  // The record that locates a ZIP's contents sits at its end, so losing even the last byte has to
  // fail.
  std::string good = make_zip({{"word/document.xml", body_xml()}});
  // Every truncation and every single-byte flip must give an error or text, never a crash.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    MemorySource source(std::string_view(good).substr(0, cut));
    auto text = docx_text_from_source(source);
    EXPECT_FALSE(text) << "cut at " << cut;
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::string flipped = good;
    // XOR with a nonzero value is certain to change the byte. The result is discarded below
    // because a flip in a field that is not checked may still give text.
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    MemorySource source(flipped);
    (void)docx_text_from_source(source);
  }
  std::string compressed = make_zip({{"word/document.xml", body_xml(), 8}});
  // 17 is the length of "word/document.xml". The first match is the name in the local header,
  // which stands directly before the entry's data, so the fourth data byte is overwritten.
  auto data_start = compressed.find("word/document.xml") + 17;
  compressed[data_start + 3] = static_cast<char>(0xFF);
  MemorySource source(compressed);
  auto text = docx_text_from_source(source);
  ASSERT_FALSE(text);
  EXPECT_FALSE(text.error().message().empty());
}

TEST(DocxText, BodyPastTheCapIsRefusedWithBoundedMemory) {
  // A few hundred kilobytes of deflate that would inflate to 65 MiB.
  std::string big(65u << 20, ' ');
  FixtureEntry bomb{"word/document.xml", big};
  std::string zip = make_zip({bomb});
  // The small archive shows that the refusal concerns the unpacked size, not the size of the file.
  ASSERT_LT(zip.size(), 400u * 1024);
  MemorySource source(zip);
  auto text = docx_text_from_source(source);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "The DOCX document body is larger than 64 MiB.");

  // The same data with a declared size under the cap stops at that size.
  FixtureEntry liar{"word/document.xml", big};
  // 1024 is under the 64 MiB cap, so the stop has to come during unpacking, once the output
  // outgrows the declared size.
  liar.declared_size = 1024;
  std::string lying = make_zip({liar});
  MemorySource lying_source(lying);
  auto lied = docx_text_from_source(lying_source);
  ASSERT_FALSE(lied);
  EXPECT_EQ(lied.error().message(), "File is larger than its declared uncompressed size");
}

}  // namespace
}  // namespace dravik
