#include "ai/ai_records.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(AiRequestReader, ReadsObjectsAndArrays) {
  auto full = ai_request_from_value(parse(
      R"({"request_id":"r1","tier":"deep","system":"s","messages":[{"role":"user","content":"hi"}],)"
      R"("max_tokens":4294967295,"purpose":"notes","image_jpeg":"A","images":["B",""],"foo":{"x":1}})"));
  ASSERT_TRUE(full.ok()) << full.error().message();
  EXPECT_EQ(full.value().request_id, "r1");
  EXPECT_EQ(full.value().tier, "deep");
  EXPECT_EQ(full.value().system, "s");
  EXPECT_EQ(full.value().max_tokens, 4294967295u);
  EXPECT_EQ(full.value().purpose, "notes");
  EXPECT_EQ(full.value().image_jpeg, "A");
  EXPECT_EQ(full.value().images, (std::vector<std::string>{"B", ""}));
  EXPECT_EQ(full.value().messages[0]["content"], "hi");

  auto minimal = ai_request_from_value(
      parse(R"({"request_id":"r","tier":"","messages":null,"max_tokens":null})"));
  ASSERT_TRUE(minimal.ok()) << minimal.error().message();
  EXPECT_TRUE(minimal.value().messages.is_null());
  EXPECT_FALSE(minimal.value().system || minimal.value().max_tokens || minimal.value().purpose ||
               minimal.value().image_jpeg || minimal.value().images);

  auto array = ai_request_from_value(parse(R"(["r","fast",null,[],7,null,null,null])"));
  ASSERT_TRUE(array.ok()) << array.error().message();
  EXPECT_EQ(array.value().max_tokens, 7u);
  EXPECT_FALSE(array.value().system);
}

TEST(AiRequestReader, RefusesWithTheReaderText) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"request_id":"r","tier":"f"})", "missing field `messages`"},
      {R"({"request_id":"r"})", "missing field `tier`"},
      {R"({})", "missing field `request_id`"},
      {R"({"request_id":null,"tier":"f","messages":[]})", "invalid type: null, expected a string"},
      {R"({"request_id":"r","tier":"f","messages":[],"max_tokens":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"request_id":"r","tier":"f","messages":[],"max_tokens":5000000000})",
       "invalid value: integer `5000000000`, expected u32"},
      {R"({"request_id":"r","tier":"f","messages":[],"max_tokens":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"request_id":"r","tier":"f","messages":[],"max_tokens":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"request_id":"r","tier":"f","messages":[],"images":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"request_id":"r","tier":"f","messages":[],"images":"A"})",
       "invalid type: string \"A\", expected a sequence"},
      {R"({"request_id":"r","tier":"f","messages":[],"system":true})",
       "invalid type: boolean `true`, expected a string"},
      {R"(["r","f",null,[],null,null,null])",
       "invalid length 7, expected struct AiRequest with 8 elements"},
      {R"(["r","f",null,[],null,null,null,null,null])",
       "invalid length 9, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct AiRequest"},
      {"null", "invalid type: null, expected struct AiRequest"},
  };
  for (const auto& c : cases) {
    auto read = ai_request_from_value(parse(c.json));
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error().message(), c.error) << c.json;
  }
}

TEST(AiErrorMessages, EveryKindHasItsSentence) {
  struct Case {
    AiError error;
    const char* text;
  };
  const Case cases[] = {
      {AiError::of(AiErrorKind::NoKey),
       "No API key saved for the selected AI provider. Add one in Settings."},
      {AiError::of(AiErrorKind::BadKey), "The API key was rejected. Check it in Settings."},
      {AiError::rate_limited(std::nullopt), "Rate limit reached."},
      {AiError::rate_limited(30), "Rate limit reached. Try again in 30s."},
      {AiError::rate_limited(0), "Rate limit reached. Try again in 0s."},
      {AiError::of(AiErrorKind::Overloaded),
       "The AI service is temporarily overloaded. Try again shortly."},
      {AiError::of(AiErrorKind::Timeout), "The request timed out."},
      {AiError::of(AiErrorKind::Cancelled), "Cancelled."},
      {AiError::of(AiErrorKind::Refused), "The model declined this request."},
      {AiError::no_model(), "No model name is set for this provider. Add one in Settings."},
      {AiError::api(500, "upstream down"), "API error (500): upstream down"},
      {AiError::api(0, "stream error"), "API error (0): stream error"},
      {AiError::api(400, ""), "API error (400): "},
      {AiError::network("Couldn't connect to server"), "Network error: Couldn't connect to server"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(AiRecordsJson, KeysInDeclarationOrder) {
  AiResult result{"Hi \"there\"\n", "m", 215, -1, ""};
  EXPECT_EQ(
      ai_result_to_json(result),
      R"({"text":"Hi \"there\"\n","model":"m","input_tokens":215,"output_tokens":-1,"stop_reason":""})");
  EXPECT_EQ(ai_delta_to_json({"r1", ""}), R"({"request_id":"r1","text":""})");
}

}  // namespace
}  // namespace dravik
