/*
 * Checks that is_canonical_json says yes to a text when read_json accepts it and write_json gives
 * the same bytes back, and no otherwise. The tests hold tables of texts and pass them to check,
 * which puts each text to both the recogniser and the read-then-write path and expects one answer
 * from the two. The tables cover the writer's own output, texts refused for their form or for a
 * limit, and texts that are not JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"

namespace dravik {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// What the general path makes of a text: read strictly, then written canonically.
bool round_trips_unchanged(const std::string& text) {
  // The ok() test has to come first, since a refused text has no value to write. For "1e2" the
  // reader succeeds but the writer gives "100.0", so the answer is false.
  auto value = read_json(text);
  return value.ok() && write_json(value.value()) == text;
}

struct Case {
  std::string text;
  bool canonical;
};

// Every case is also checked against the general path, so a wrong expectation in the table
// fails as loudly as a wrong answer of the recogniser.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(is_canonical_json(c.text), c.canonical) << c.text;
    EXPECT_EQ(round_trips_unchanged(c.text), c.canonical) << c.text;
  }
}

// The integers are the ends of the 64-bit ranges. A quote (0x22) sorts before # (0x23) although
// its escaped form starts with a backslash (0x5C). The last row opens kMaxJsonDepth arrays, closes
// all but the outermost, then opens one more.
TEST(JsonCanonical, AcceptsWhatTheWriterWrites) {
  check({
      {R"({"documents":[],"ended_at":1750001800000,"started_at":1750000000000,"title":"Weekly sync 3"})",
       true},
      {R"({"a":{"b":[1,{"c":null,"d":[true,false]}],"e":{}},"f":[[],[[]]]})", true},
      {"null", true},
      {"true", true},
      {"false", true},
      {"0", true},
      {"-1", true},
      {"-9223372036854775808", true},
      {"18446744073709551615", true},
      {"6.25", true},
      {"-0.0", true},
      {"100.0", true},
      {"1e16", true},
      {"1e300", true},
      {"1.5e-7", true},
      {"0.00001", true},
      {R"("")", true},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8 \xEF\xBB\xBF \x7F\"", true},
      {R"("q\" b\\ \b\t\n\f\r \u0000\u0001\u000b\u001f")", true},
      // Members sort by their decoded bytes, not by their escaped text.
      {R"({"\"":1,"#":2})", true},
      {R"({"\u0001x":1,"\n":2})", true},
      {"{\"z\":1,\"\xC3\xA9\":2}", true},
      {R"({"a":1,"aa":2,"b":3})", true},
      {nested(kMaxJsonDepth), true},
      // The limit counts the containers open at the time, not the deepest seen before.
      {"[" + std::string(kMaxJsonDepth - 1, '[') + "1" + std::string(kMaxJsonDepth - 1, ']') + ",[1]]", true},
  });
}

// 18446744073709551616 is one past the unsigned range, so it is read as floating point and written
// with an exponent.
TEST(JsonCanonical, RefusesJsonInAnotherForm) {
  check({
      {R"({"b":1,"a":2})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"#":1,"\"":2})", false},
      {R"({"\n":1,"\u0001x":2})", false},
      {R"({ "a":1})", false},
      {"[1, 2]", false},
      {" null", false},
      {"null\n", false},
      {R"("\/")", false},
      {R"("\u0041")", false},
      {R"("\u00e9")", false},
      {R"("\u001F")", false},
      {R"("\u0008")", false},
      {R"("\u000a")", false},
      {R"("\ud83d\ude00")", false},
      {R"("\ud800")", false},
      {"-0", false},
      {"1E5", false},
      {"1e2", false},
      {"1.50", false},
      {"1.0e1", false},
      {"0.1e1", false},
      {"18446744073709551616", false},
      {"-9223372036854775809", false},
      {"1e400", false},
      {"1e-400", false},
      {nested(kMaxJsonDepth + 1), false},
  });
}

// Texts with a zero byte are built with an explicit length. Without it std::string would stop at
// that byte, and the "{}" row would become canonical.
TEST(JsonCanonical, RefusesWhatIsNotJson) {
  check({
      {"", false},
      {"\xEF\xBB\xBF{}", false},
      {"\"a\nb\"", false},
      {std::string("\"a\0b\"", 5), false},
      {std::string("{}\0", 3), false},
      {"\"\xC0\x80\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xF5\x80\x80\x80\"", false},
      {"\"\xC3\"", false},
      {"\"\xFF\"", false},
      {"tru", false},
      {"nul", false},
      {"01", false},
      {"-", false},
      {"1.", false},
      {"1e", false},
      {"[1,]", false},
      {"[,1]", false},
      {R"({"a"1})", false},
      {R"({"a":})", false},
      {R"({"a":1,})", false},
      {R"({1:2})", false},
      {"[", false},
      {"]", false},
      {"{}}", false},
      {"[}", false},
      {"\"open", false},
      {R"("\x")", false},
      {R"("\u00")", false},
      {"\"\\", false},
      {"{}{}", false},
      {"NaN", false},
  });
}

}  // namespace
}  // namespace dravik
