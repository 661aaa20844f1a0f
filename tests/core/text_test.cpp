#include "core/text.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \t\n", "a b"},
      {"\xE3\x80\x80" "x\xC2\xA0", "x"},  // ideographic space, no-break space
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},  // zero-width space is not white space
      {" \r\n ", ""},
      {"", ""},
      {" \xFF ", "\xFF"},
  };
  for (const auto& [input, trimmed] : cases) EXPECT_EQ(trim_unicode(input), trimmed) << input;
}

TEST(Text, FirstCharsCountsScalarValues) {
  EXPECT_EQ(first_chars("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(first_chars("\xF0\x9F\x98\x80z", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(first_chars("ab", 0), "");
}

TEST(Text, Utf8Validity) {
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  for (std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    // The eight-byte ASCII skip must not step over a bad byte after a plain run.
    EXPECT_FALSE(is_valid_utf8("eight ok" + bad + "tail")) << bad;
  }
}

TEST(Text, LossyReplacesEachMaximalInvalidSubsequenceOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82z", "\xEF\xBF\xBDz"},                      // a cut sequence is one replacement
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                   // cut at the end of the input
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong: two invalid bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& [input, fixed] : cases) EXPECT_EQ(utf8_lossy(input), fixed) << input;
  EXPECT_EQ(trim_unicode_start("\xC2\xA0 x "), "x ");
}

}  // namespace
}  // namespace dravik
