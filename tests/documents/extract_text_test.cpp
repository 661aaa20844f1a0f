#include "documents/extract_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "documents/pdf_fixture.h"
#include "documents/scratch_dir.h"
#include "documents/zip_fixture.h"

namespace dravik {
namespace {

using testing::make_pdf;
using testing::make_zip;
using testing::ScratchDir;

const std::string kWords = "The quick brown fox jumps over the lazy dog";
const std::string kUnsupported = "Unsupported file type. Use PDF or DOCX.";
const std::string kNoText =
    "No readable text found. Scanned or image-only files are not supported.";

TEST(FileExtension, LastDotOfTheFinalComponent) {
  struct Case {
    const char* path;
    const char* extension;
  } cases[] = {
      {"/a/b/report.docx", "docx"},
      {"REPORT.DOCX", "docx"},
      {"notes.Md", "md"},
      {"a.tar.gz", "gz"},
      {".docx", ""},
      {"/dir.docx/file", ""},
      {"file.", ""},
      {"README", ""},
      {"/tmp/..", ""},
      {"x.\xC3\x89T", "\xC3\x89t"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_extension(c.path), c.extension) << c.path;
}

TEST(ExtractText, RefusesUnsupportedTypesWithoutOpening) {
  ScratchDir dir;
  std::string png = dir.write("picture.png", "\x89PNG\r\n\x1a\n");
  for (const std::string& path :
       {png, dir.path() + "/.docx", dir.path() + "/missing", dir.path() + "/x.doc"}) {
    auto text = extract_text(path);
    ASSERT_FALSE(text) << path;
    EXPECT_EQ(text.error().message(), kUnsupported) << path;
  }
}

TEST(ExtractText, TextFiles) {
  ScratchDir dir;
  std::string lf = kWords + "\n\n\n\nSecond   paragraph\there.\n";
  std::string crlf = kWords + "\r\n\r\n\r\n\r\nSecond   paragraph\there.\r\n";
  std::string expected = kWords + "\n\nSecond paragraph here.";
  EXPECT_EQ(extract_text(dir.write("lf.txt", lf)).value_or("failed"), expected);
  EXPECT_EQ(extract_text(dir.write("crlf.TXT", crlf)).value_or("failed"), expected);
  EXPECT_EQ(extract_text(dir.write("notes.mD", "# " + kWords)).value_or("failed"), "# " + kWords);
  EXPECT_EQ(extract_text(dir.write("bom.txt", "\xEF\xBB\xBF" + kWords)).value_or("failed"),
            "\xEF\xBB\xBF" + kWords);

  struct Failure {
    std::string name, bytes, error;
  } failures[] = {
      {"empty.txt", "", kNoText},
      {"latin1.txt", kWords + " caf\xE9", "stream did not contain valid UTF-8"},
      {"utf16.txt",
       std::string("\xFF\xFE"
                   "A\0B\0",
                   6),
       "stream did not contain valid UTF-8"},
      {"surrogate.md", kWords + "\xED\xA0\x80", "stream did not contain valid UTF-8"},
      {"overlong.md", kWords + "\xC0\xAF", "stream did not contain valid UTF-8"},
  };
  for (const Failure& f : failures) {
    auto text = extract_text(dir.write(f.name, f.bytes));
    ASSERT_FALSE(text) << f.name;
    EXPECT_EQ(text.error().message(), f.error) << f.name;
  }
  auto missing = extract_text(dir.path() + "/gone.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

TEST(ExtractText, HugeTextFileIsRefusedBeforeReading) {
  ScratchDir dir;
  std::string path = dir.path() + "/huge.txt";
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (64ll << 20) + 1), 0);  // sparse: no disk used
  ::close(fd);
  auto text = extract_text(path);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "The file is larger than 64 MiB.");
}

TEST(ExtractText, DocxFiles) {
  ScratchDir dir;
  std::string xml = testing::document_xml({kWords, "Second &amp; last."});
  std::string zip = make_zip({{"word/document.xml", xml, 93}});
  EXPECT_EQ(extract_text(dir.write("CV.DOCX", zip)).value_or("failed"),
            kWords + "\nSecond & last.");

  auto not_zip = extract_text(dir.write("text.docx", kWords));
  ASSERT_FALSE(not_zip);
  EXPECT_EQ(not_zip.error().message(),
            "Not a valid DOCX file: invalid Zip archive: could not find central directory end");
  auto missing = extract_text(dir.path() + "/gone.docx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
  auto empty = extract_text(dir.write("empty.docx", make_zip({{"word/document.xml", "<w:p/>"}})));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), kNoText);
}

// pandoc writes apostrophes as numeric references, and a typed "&#39;" as "&amp;#39;".
TEST(ExtractText, DocxWrittenByPandoc) {
  auto text = extract_text(DRAVIK_FIXTURE_DIR "/documents/team-plan.docx");
  ASSERT_TRUE(text) << text.error().message();
  // The literal is split before the 5 because a hex escape takes in the hex digits that follow, so
  // \xAC5 would be read as one escape.
  EXPECT_EQ(text.value(),
            "It's the team's plan.\nShe said \"go\" & left <now>; Zo\xC3\xAB paid \xE2\x82\xAC"
            "5 \xE2\x80\x94 fine.\nWrite &#39; to get an apostrophe.");
}

// Files written by LibreOffice and pandoc from the sources in fixtures/documents/sources: the
// text is what the document shows, with changes accepted and each text box once.
TEST(ExtractText, DocxGivesTheTextTheDocumentShows) {
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      {"hyperlink-field.docx",
       "Read the setup guide before the first meeting.\nThe agenda lists every topic we cover."},
      {"contents.docx",
       "Contents\nIntroduction 1\nSchedule 1\nIntroduction\nThe project starts with a short round "
       "of interviews.\n"
       "Schedule\nInterviews run every Tuesday morning."},
      {"contents-unfilled.docx",
       "Table of Contents\n\nIntroduction\nThe project starts with a short round of "
       "interviews.\nSchedule\n"
       "Interviews run every Tuesday morning."},
      {"tracked-changes.docx",
       "The candidate mentioned a start date in March and a strong interest in the platform team.\n"
       "The review meeting starts at nine.\nBefore you leave: Bring a printed copy of the agenda."},
      {"text-box.docx",
       "Summary of the candidate profile.\nSkills in a text box: C++ and SQL.\nSecond line of the "
       "box.\n"
       "After the box.\nLanguages:\nEnglish and Dutch.\n\nThe interview closes with questions."},
      {"table.docx",
       "Interview slots for the week:\nDay\nTime\nInterviewer\nTuesday\n09:00\nRobin "
       "Vale\nFriday\n14:30\n"
       "Sam Ortiz\nEach slot lasts forty-five minutes."},
  };
  for (const Case& c : cases) {
    auto text = extract_text(std::string(DRAVIK_FIXTURE_DIR "/documents/") + c.file);
    ASSERT_TRUE(text) << c.file << ": " << text.error().message();
    EXPECT_EQ(text.value(), c.text) << c.file;
  }
}

// Documents as other XML writers and hand editing produce them, one of each kind, read whole.
TEST(ExtractText, DocxReadAsXml) {
  const std::string word = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const auto part = [&](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" +
           word +
           "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>" +
           body + "</w:body></w:document>";
  };
  const auto field = [](const std::string& instruction, const std::string& result) {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>" + instruction +
           "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" + result +
           "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  };
  struct Case {
    std::string what, xml, text;
  } cases[] = {
      {"prefix ns0",
       "<?xml version='1.0' encoding='UTF-8'?>\n<ns0:document xmlns:ns0=\"" + word +
           "\"><ns0:body><ns0:p><ns0:r><ns0:t>Agenda for the Monday "
           "meeting.</ns0:t></ns0:r></ns0:p><ns0:p><ns0:r>"
           "<ns0:t>Bring the notes from last "
           "week.</ns0:t></ns0:r></ns0:p></ns0:body></ns0:document>",
       "Agenda for the Monday meeting.\nBring the notes from last week."},
      {"default namespace",
       "<document xmlns=\"" + word +
           "\"><body><p><r><t>Agenda for the Monday meeting.</t></r></p><p><r><t>Bring the notes "
           "from last week.</t>"
           "</r></p></body></document>",
       "Agenda for the Monday meeting.\nBring the notes from last week."},
      {"quoted >",
       part("<w:p><w:pPr><w:rPr><w:moveFrom w:id=\"1\" w:author=\"R&amp;D > QA\" "
            "w:date=\"2026-01-05T10:00:00Z\"/>"
            "</w:rPr></w:pPr><w:r><w:t>First words of the "
            "plan.</w:t></w:r></w:p><w:p><w:r><w:t>Every later word is kept.</w:t></w:r></w:p>"),
       "First words of the plan.\nEvery later word is kept."},
      {"hidden run",
       part("<w:p><w:r><w:t xml:space=\"preserve\">The salary "
            "</w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr>"
            "<w:t xml:space=\"preserve\">(a private note) </w:t></w:r><w:r><w:t>is open for the "
            "right candidate.</w:t></w:r></w:p>"),
       "The salary is open for the right candidate."},
      {"deleted run text",
       part("<w:p><w:r><w:t xml:space=\"preserve\">The first round of interviews starts in "
            "</w:t></w:r><w:del w:id=\"2\" w:author=\"A\"><w:r>"
            "<w:t>May</w:t></w:r></w:del><w:ins w:id=\"3\" "
            "w:author=\"A\"><w:r><w:t>June</w:t></w:r></w:ins>"
            "<w:r><w:t>.</w:t></w:r></w:p>"),
       "The first round of interviews starts in June."},
      {"nested field",
       part("<w:p><w:r><w:t xml:space=\"preserve\">The review status of the candidate: "
            "</w:t></w:r>" +
            field("<w:r><w:instrText xml:space=\"preserve\"> IF </w:instrText></w:r>" +
                      field("<w:r><w:instrText> PAGE </w:instrText></w:r>", "1") +
                      "<w:r><w:instrText xml:space=\"preserve\"> = 1 \"accepted\" \"\" "
                      "</w:instrText></w:r>",
                  "accepted") +
            "</w:p>"),
       "The review status of the candidate: accepted"},
      {"empty paragraph",
       part("<w:p><w:r><w:t>Above the empty line.</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>Below the "
            "empty line.</w:t></w:r></w:p>"),
       "Above the empty line.\n\nBelow the empty line."},
      {"CDATA",
       part("<w:p><w:r><w:t><![CDATA[The rule for the review: if a < b && c then "
            "stop.]]></w:t></w:r></w:p>"),
       "The rule for the review: if a < b && c then stop."},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    auto text = extract_text(dir.write("doc.docx", make_zip({{"word/document.xml", c.xml}})));
    ASSERT_TRUE(text) << c.what << ": " << text.error().message();
    EXPECT_EQ(text.value(), c.text) << c.what;
  }
}

TEST(ExtractText, PdfFiles) {
  ScratchDir dir;
  std::string two_pages = make_pdf({{kWords, "Line two (with parentheses)."}, {"Page two text."}});
  auto text = extract_text(dir.write("doc.PDF", two_pages));
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_NE(text.value().find(kWords), std::string::npos) << text.value();
  EXPECT_NE(text.value().find("Line two (with parentheses)."), std::string::npos) << text.value();
  EXPECT_NE(text.value().find("Page two text."), std::string::npos) << text.value();

  struct Failure {
    std::string name, bytes, prefix;
  } failures[] = {
      {"scan.pdf", make_pdf({{}, {}}), kNoText},
      {"locked.pdf", make_pdf({{kWords}}, {.encrypted = true}), "Could not read PDF: PDF error: "},
      {"truncated.pdf", two_pages.substr(0, 40), "Could not read PDF: PDF error: "},
      {"words.pdf", kWords, "Could not read PDF: PDF error: "},
  };
  for (const Failure& f : failures) {
    auto result = extract_text(dir.write(f.name, f.bytes));
    ASSERT_FALSE(result) << f.name << ": " << result.value();
    EXPECT_TRUE(result.error().message().starts_with(f.prefix))
        << f.name << ": " << result.error().message();
  }
  auto missing = extract_text(dir.path() + "/gone.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "Could not read PDF: IO error: No such file or directory (os error 2)");
}

TEST(ExtractText, PdfFromSeveralThreadsAtOnce) {
  ScratchDir dir;
  std::string good = dir.write("good.pdf", make_pdf({{kWords}}));
  std::string bad = dir.write("bad.pdf", "%PDF-1.4\ngarbage that is no PDF at all\n");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while threads run. Odd threads read the
    // good file and even ones the bad, 40 calls each, so a result that leaked between threads
    // would show as a mismatch. Mismatches are counted atomically and checked after the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto result = extract_text(t % 2 ? good : bad);
        if (result.ok() != (t % 2 == 1)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace dravik
