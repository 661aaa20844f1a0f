#include "ai/event_fields.h"

#include <gtest/gtest.h>

#include <random>

#include "ai/sse_fixtures.h"
#include "ai/sse_parser.h"

namespace dravik {
namespace {

// The members read straight from the text must be exactly those of the parsed tree, and a text
// must be refused exactly when the strict reader refuses it.
void expect_same(const std::string& text) {
  JsonReadOptions options;
  options.allow_duplicate = [](std::size_t, std::string_view) { return true; };
  auto parsed = read_json(text, options);
  auto scanned = scan_event_fields(text);
  ASSERT_EQ(parsed.ok(), scanned.has_value()) << text;
  if (parsed.ok()) EXPECT_EQ(event_fields(parsed.value()), *scanned) << text;
}

std::vector<std::string> recorded_events() {
  std::vector<std::string> events;
  for (const std::string& stream : {testing::anthropic_stream(), testing::openai_stream()}) {
    SseParser parser;
    for (auto& data : parser.push_data(stream)) events.push_back(std::move(data));
  }
  return events;
}

TEST(EventFields, ScannerAgreesWithTheTree) {
  std::vector<std::string> cases = recorded_events();
  const char* handmade[] = {
      R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"a"},"delta":{"type":"text_delta"}})",
      R"({"\u0074ype":"message_delta","delta":{"stop_reason":"end\"\\\/\b\f\n\r\t"}})",
      R"({"type":"x","delta":{"text":"\ud83d\ude00 \ud800 \udc00 \ud800\ud800\udc00 \uD83D\uDE00"}})",
      R"({"usage":{"output_tokens":9223372036854775807,"prompt_tokens":-9223372036854775808,"completion_tokens":9223372036854775808}})",
      R"({"usage":{"output_tokens":-0,"prompt_tokens":1.0,"completion_tokens":1e2}})",
      R"({"usage":{"output_tokens":-9223372036854775809,"prompt_tokens":18446744073709551616}})",
      R"({"usage":null,"error":"x","choices":[]})",
      R"({"usage":[1],"error":{"type":5},"choices":[5,{"delta":{"content":"b"}}]})",
      R"({"choices":[{"delta":{"content":"a"},"finish_reason":"stop"}],"choices":[{}]})",
      R"({"choices":[{"delta":{"content":"a"},"delta":{}}],"model":"m","model":7})",
      R"({"message":{"model":"m","usage":{"input_tokens":1,"cache_read_input_tokens":2}},"message":{"usage":{}}})",
      R"( { "type" : "error" , "error" : { "type" : "overloaded_error" , "message" : "busy" } } )",
      R"(["type","error"])",
      R"("text")",
      "5",
      "null",
      "true",
      "{}",
      "[]",
      // Refused by both:
      "",
      " ",
      "{",
      "}",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({a:1})",
      R"([1,])",
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "+1",
      R"({"a":1} {"b":2})",
      R"({"a":"\x"})",
      R"({"a":"\u12g4"})",
      "{\"a\":\"line\nbreak\"}",
      "\xEF\xBB\xBF{}",
      R"({"a":tru})",
      R"({"a":nul})",
      "NaN",
      R"({"a":1}x)",
      "[1 2]",
      R"({"a":"\ud800\u"})",
  };
  for (const char* text : handmade) cases.emplace_back(text);
  cases.push_back(std::string(127, '[') + std::string(127, ']'));
  cases.push_back(std::string(128, '[') + std::string(128, ']'));
  cases.push_back("{\"usage\":" + std::string(126, '[') + std::string(126, ']') + "}");
  cases.push_back("{\"usage\":" + std::string(127, '[') + std::string(127, ']') + "}");
  for (const auto& text : cases) expect_same(text);
  // Bytes after the value are refused, a NUL byte included.
  EXPECT_FALSE(scan_event_fields(std::string("{\"type\":\"ping\"}\0}", 17)));
}

TEST(EventFields, ScannerAgreesOnMutatedEvents) {
  std::vector<std::string> seeds = recorded_events();
  const std::string alphabet = "{}[]\":,\\ u0123456789.-+eEtrufalsn\tabcdxyz";
  std::mt19937 random(20260101);
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[random() % seeds.size()];
    int edits = 1 + random() % 3;
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = random() % text.size();
      // Edits stay on ASCII bytes so the text stays valid UTF-8, as the stream guarantees.
      if (static_cast<unsigned char>(text[at]) >= 0x80) continue;
      switch (random() % 3) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        default:
          text[at] = alphabet[random() % alphabet.size()];
          break;
      }
    }
    expect_same(text);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace dravik
