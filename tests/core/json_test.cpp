/*
 * Pins down how JSON text is read, written and described. The reader tests cover refusals and
 * their messages, the depth limit, number kinds, duplicate keys and lone surrogates. Most writer
 * tests feed read_json's result to write_json or write_json_pretty and compare exact text, so they
 * depend on the reader as well. The last test does the same for describe_json_value, which puts a
 * value into words for messages.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <string>

namespace dravik {
namespace {

// The brackets balance, so when the result is refused, depth is the sole reason: nested(128) fails
// where nested(127) is read.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Byte positions in the messages count from one. In the text of {"a":1} plus a zero byte, the
// object takes seven bytes and the zero byte is reported as byte 8. The explicit lengths keep that
// byte and what follows it in the string.
TEST(JsonReader, RefusesMalformedText) {
  struct Case {
    std::string text;
    // Matched as a substring, so the rest of the message may change freely.
    std::string error_part;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "byte-order mark"},
      {R"({"a":1,"a":2})", "duplicate key \"a\""},
      {R"({"x":{"a":1,"a":1}})", "duplicate key \"a\""},
      {R"({"a":1} x)", "unexpected data after the value at byte"},
      {"{} {}", "unexpected data after the value"},
      {std::string("{\"a\":1}\0garbage", 15), "unexpected data after the value at byte 8"},
      {std::string("{\"a\":1}\0", 8), "unexpected data after the value at byte 8"},
      {std::string("[1] \n\0", 6), "unexpected data after the value at byte 6"},
      {std::string("\0{}", 3), "invalid JSON"},
      {nested(128), "nested deeper than 127 levels"},
      {std::string(1'000'000, '['), "nested deeper than 127 levels"},  // refused without deep recursion
      {"", "invalid JSON"},
      {"{", "invalid JSON"},
      {"[1,]", "invalid JSON"},
      {"\"\xC3\x28\"", "invalid JSON"},
      {"\"\xED\xA0\x80\"", "invalid JSON"},  // a surrogate encoded directly is not UTF-8
      {"\"tab\there\"", "invalid JSON"},
      {"nul", "invalid JSON"},
      {"// c\n1", "invalid JSON"},
  };
  for (const auto& c : cases) {
    auto read = read_json(c.text);
    // Stops the test here on an unexpected success, because the next line reads error(), which
    // exists just for a failed read.
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_NE(read.error().message().find(c.error_part), std::string::npos)
        << c.text << " gave " << read.error().message();
  }
}

TEST(JsonReader, AcceptsDepthLimitWhitespaceAndNumbers) {
  EXPECT_TRUE(read_json(nested(127)).ok());
  EXPECT_TRUE(read_json(" \t\r\n{} \n").ok());
  // The third number is 2^64, which fits neither 64-bit integer type and becomes a double, hence
  // 1.8446744073709552e19 below. The last, -0, has no fraction or exponent, so it is read as an
  // integer and loses its sign.
  auto numbers = read_json("[18446744073709551615,-9223372036854775808,18446744073709551616,1.0,-0]").value();
  EXPECT_TRUE(numbers[0].is_number_unsigned());
  EXPECT_TRUE(numbers[1].is_number_integer());
  EXPECT_TRUE(numbers[2].is_number_float());  // beyond 64 bits
  EXPECT_TRUE(numbers[3].is_number_float());
  EXPECT_EQ(write_json(numbers), "[18446744073709551615,-9223372036854775808,1.8446744073709552e19,1.0,0]");
}

TEST(JsonReader, LargeFlatInputIsReadWhole) {
  // One string of 8 MiB followed by 100000 numbers gives 100001 elements. The text is already in
  // canonical form, so it can be compared with the writer's output directly.
  std::string big = "[\"" + std::string(8 << 20, 'x') + "\"";
  for (int i = 0; i < 100000; ++i) big += ",1";
  big += "]";
  auto read = read_json(big);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().size(), 100001u);
  EXPECT_EQ(write_json(read.value()), big);
}

TEST(JsonReader, DuplicatePolicyDecidesPerKey) {
  JsonReadOptions options;
  // Depth 1 means the members of the outermost object. The same key x inside the object under "a"
  // is reported at another depth and is still refused. Where a duplicate is allowed, the later
  // value wins.
  options.allow_duplicate = [](std::size_t depth, std::string_view key) { return depth == 1 && key == "x"; };
  auto read = read_json(R"({"x":1,"x":2})", options);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value()["x"], 2);
  EXPECT_FALSE(read_json(R"({"y":1,"y":2})", options).ok());
  EXPECT_FALSE(read_json(R"({"a":{"x":1,"x":2}})", options).ok());
}

// The inputs are raw literals, so the backslash escapes reach the reader undecoded. Each surrogate
// without a partner becomes one U+FFFD, so two high halves in a row give two of them.
TEST(JsonReader, LoneSurrogatesBecomeReplacementCharacter) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  const Case cases[] = {
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("a\udc00b")", "a\xEF\xBF\xBD" "b"},
      {R"("\ud800\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a real pair stays one character
      {R"("\ud800\n")", "\xEF\xBF\xBD\n"},
      {R"("\\ud800")", "\\ud800"},  // an escaped backslash, not an escape
      {R"("\u00e9")", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    auto read = read_json(c.text);
    ASSERT_TRUE(read.ok()) << c.text << ": " << read.error().message();
    EXPECT_EQ(read.value().get<std::string>(), c.decoded) << c.text;
  }
  // Keys pass through the same replacement as string values, and the member is then found under
  // the replaced bytes.
  auto key = read_json(R"({"\udfff":1})");
  ASSERT_TRUE(key.ok());
  EXPECT_TRUE(key.value().contains("\xEF\xBF\xBD"));
}

// Keys are ordered by byte value: Z (0x5A), a (0x61), z (0x7A), then é, whose first byte is 0xC3.
// A floating-point number keeps a sign of its kind, so 1e2 becomes 100.0 and not 100. The notation
// changes at the edges tested: 1e15 is written out in full and 1e16 takes an exponent, 0.00001 is
// written out and 0.000001 becomes 1e-6.
TEST(JsonWriter, CanonicalCompactText) {
  struct Case {
    std::string input;
    std::string canonical;
  };
  const Case cases[] = {
      {R"({"b":1,"a":{"d":[true,false,null],"c":"x"}})", R"({"a":{"c":"x","d":[true,false,null]},"b":1})"},
      {R"({"é":1,"z":2,"Z":3,"a":4})", "{\"Z\":3,\"a\":4,\"z\":2,\"\xC3\xA9\":1}"},
      {R"("\u0000\u001f\b\t\n\f\r\"\\/")", R"("\u0000\u001f\b\t\n\f\r\"\\/")"},
      {R"("\u007f\u00e9\u2028")", "\"\x7F\xC3\xA9\xE2\x80\xA8\""},
      {"[1e2,0.5,-2.5e-7,1E300,123456789012345678901234567890]",
       "[100.0,0.5,-2.5e-7,1e300,1.2345678901234568e29]"},
      {"[0.0,-0.0,3.0,1e15,1e16,0.0001,0.00001,0.000001]", "[0.0,-0.0,3.0,1000000000000000.0,1e16,0.0001,0.00001,1e-6]"},
      {"[[],{},[{}]]", "[[],{},[{}]]"},
  };
  for (const auto& c : cases) {
    auto value = read_json(c.input);
    ASSERT_TRUE(value.ok()) << c.input;
    EXPECT_EQ(write_json(value.value()), c.canonical) << c.input;
  }
}

TEST(JsonWriter, InvalidUtf8AndNonFiniteNumbersStayValidJson) {
  // The value is built by hand because read_json refuses invalid UTF-8 and has no text for NaN.
  // The stray 0xFF and the cut-off 0xC3 each become one U+FFFD, and NaN becomes null.
  Json value = Json::object();
  value["bad"] = std::string("a\xFF" "b\xC3");
  value["nan"] = std::numeric_limits<double>::quiet_NaN();
  std::string text = write_json(value);
  EXPECT_EQ(text, "{\"bad\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\",\"nan\":null}");
  EXPECT_TRUE(read_json(text).ok());
}

// Empty containers stay on one line as {} or [], and no newline follows the last brace.
TEST(JsonWriter, PrettyTwoSpaceLayout) {
  auto value = read_json(R"({"b":[1,{"c":null}],"a":{},"e":[]})").value();
  EXPECT_EQ(write_json_pretty(value),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": null\n"
            "    }\n"
            "  ],\n"
            "  \"e\": []\n"
            "}");
  EXPECT_EQ(write_json_pretty(Json(5)), "5");
}

// Comparing the second text as well as the value shows that writing is stable after one pass.
TEST(JsonWriter, CanonicalTextReadsBackToTheSameValue) {
  auto value = read_json(R"({"k":[1.5,-3,"\u0001",{"z":true,"a":[0.1,2e-300]}]})").value();
  auto again = read_json(write_json(value)).value();
  EXPECT_EQ(again, value);
  EXPECT_EQ(write_json(again), write_json(value));
}

TEST(JsonDescribe, NamesWhatWasFound) {
  struct Case {
    std::string text;
    std::string description;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"2.0", "floating point `2.0`"},
      {"2.5", "floating point `2.5`"},
      {"1e300", "floating point `1e300`"},
      {"99999999999999999999", "floating point `1e20`"},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_json_value(read_json(c.text).value()), c.description) << c.text;
  }
}

}  // namespace
}  // namespace dravik
