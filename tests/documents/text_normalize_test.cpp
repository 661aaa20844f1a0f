#include "documents/text_normalize.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

// Long enough to pass the 40-byte floor on its own.
const std::string kWords = "The quick brown fox jumps over the lazy dog";

TEST(NormalizeExtractedText, FoldsWhiteSpaceAndEmptyLines) {
  struct Case {
    std::string input;
    std::string output;
  } cases[] = {
      {kWords, kWords},
      {"  " + kWords + " \t ", kWords},
      {"The  quick\t\tbrown \xC2\xA0" "fox\xE2\x80\x83jumps\xE3\x80\x80over the lazy dog", kWords},
      {"A line\r\n" + kWords + "\r\n", "A line\n" + kWords},
      {"A line\n\n\n\n" + kWords, "A line\n\n" + kWords},
      {"\n\n  \n" + kWords + "\n\n\n", kWords},
      {"A\rline\n" + kWords, "A line\n" + kWords},  // a lone CR is white space
      {"\xEF\xBB\xBF" + kWords, "\xEF\xBB\xBF" + kWords},  // BOM is not white space
      {"A\xE2\x80\xA8" "B\n" + kWords, "A B\n" + kWords},  // U+2028 inside a line
      {"one\n \t \nline\n\xC2\x85\n" + kWords, "one\n\nline\n\n" + kWords},
  };
  for (const Case& c : cases) {
    auto text = normalize_extracted_text(c.input);
    ASSERT_TRUE(text) << "input: " << c.input;
    EXPECT_EQ(text.value(), c.output) << "input: " << c.input;
  }
}

TEST(NormalizeExtractedText, EnforcesTheByteFloor) {
  const std::string refused = "No readable text found. Scanned or image-only files are not supported.";
  std::string forty(40, 'x'), thirty_nine(39, 'x');
  std::string fourteen_euros;
  for (int i = 0; i < 14; ++i) fourteen_euros += "\xE2\x82\xAC";
  EXPECT_TRUE(normalize_extracted_text(forty));
  EXPECT_TRUE(normalize_extracted_text(fourteen_euros));  // 42 bytes, 14 characters
  for (const std::string& input : {std::string(), thirty_nine, "  " + thirty_nine + "\n\n\n",
                                   std::string("\n\n\t \xC2\xA0\n")}) {
    auto text = normalize_extracted_text(input);
    ASSERT_FALSE(text) << "input: " << input;
    EXPECT_EQ(text.error().message(), refused);
  }
  // Spaces folded away may take a text under the floor.
  EXPECT_FALSE(normalize_extracted_text("a                                        b"));
}

}  // namespace
}  // namespace dravik
