#include "ai/stream_events.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(AnthropicEvents, FoldIntoTheAnswer) {
  AiResult answer;
  auto start = apply_anthropic_event(
      parse(
          R"({"type":"message_start","message":{"model":"m1","usage":{"input_tokens":10,)"
          R"("cache_read_input_tokens":200,"cache_creation_input_tokens":5,"output_tokens":3}}})"),
      answer);
  EXPECT_FALSE(start.error || start.piece);
  EXPECT_EQ(answer.input_tokens, 215);
  EXPECT_EQ(answer.output_tokens, 0);  // only message_delta sets the output count
  EXPECT_EQ(answer.model, "m1");

  auto empty = apply_anthropic_event(
      parse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":""}})"), answer);
  EXPECT_EQ(empty.piece, "");
  auto missing = apply_anthropic_event(
      parse(R"({"type":"content_block_delta","delta":{"type":"text_delta"}})"), answer);
  EXPECT_EQ(missing.piece, "");
  auto text = apply_anthropic_event(
      parse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}})"), answer);
  EXPECT_EQ(text.piece, "Hi");
  auto other = apply_anthropic_event(
      parse(R"({"type":"content_block_delta","delta":{"type":"input_json_delta","text":"x"}})"),
      answer);
  EXPECT_FALSE(other.piece);
  EXPECT_EQ(answer.text, "Hi");

  apply_anthropic_event(
      parse(
          R"({"type":"message_delta","delta":{"stop_reason":"refusal"},"usage":{"output_tokens":12}})"),
      answer);
  EXPECT_EQ(answer.stop_reason, "refusal");
  EXPECT_EQ(answer.output_tokens, 12);
  // Counts that are not plain integers leave the value as it was.
  for (const char* count : {"12.0", "1e2", "\"7\"", "null", "9223372036854775808"}) {
    std::string event =
        std::string(R"({"type":"message_delta","usage":{"output_tokens":)") + count + "}}";
    apply_anthropic_event(Json::parse(event), answer);
    EXPECT_EQ(answer.output_tokens, 12) << count;
  }
  apply_anthropic_event(
      parse(R"({"type":"message_start","message":{"usage":{"input_tokens":"x"}}})"), answer);
  EXPECT_EQ(answer.input_tokens, 0);
  EXPECT_EQ(answer.model, "m1");
  EXPECT_FALSE(apply_anthropic_event(parse(R"({"type":5})"), answer).piece);
  EXPECT_FALSE(apply_anthropic_event(parse(R"([1,2])"), answer).piece);
}

TEST(AnthropicEvents, ErrorEvents) {
  struct Case {
    const char* event;
    const char* message;
  };
  const Case cases[] = {
      {R"({"type":"error","error":{"type":"overloaded_error","message":"x"}})",
       "The AI service is temporarily overloaded. Try again shortly."},
      {R"({"type":"error","error":{"type":"other_error","message":"bad"}})", "API error (0): bad"},
      {R"({"type":"error"})", "API error (0): stream error"},
      {R"({"type":"error","error":{"type":"rate_limit_error"}})", "Rate limit reached."},
      {R"({"type":"error","error":{"type":"authentication_error"}})",
       "The API key was rejected. Check it in Settings."},
  };
  for (const auto& c : cases) {
    AiResult answer;
    auto fold = apply_anthropic_event(Json::parse(c.event), answer);
    ASSERT_TRUE(fold.error) << c.event;
    EXPECT_EQ(fold.error->message(), c.message) << c.event;
  }
}

TEST(OpenAiChunks, FoldIntoTheAnswer) {
  AiResult answer;
  EXPECT_FALSE(
      apply_openai_chunk(parse(R"({"model":"","choices":[{"delta":{"content":""}}]})"), answer)
          .piece);
  EXPECT_EQ(answer.model, "");
  apply_openai_chunk(
      parse(R"({"model":"first","choices":[{"delta":{"content":"A"},"finish_reason":null}]})"),
      answer);
  apply_openai_chunk(parse(R"({"model":"second","choices":[{"delta":{"content":null}}]})"), answer);
  EXPECT_EQ(answer.model, "first");
  EXPECT_EQ(answer.text, "A");
  apply_openai_chunk(parse(R"({"choices":[],"usage":{"completion_tokens":7}})"), answer);
  EXPECT_EQ(answer.input_tokens, 0);
  EXPECT_EQ(answer.output_tokens, 7);
  apply_openai_chunk(parse(R"({"choices":[{"finish_reason":"length"}],"usage":null})"), answer);
  EXPECT_EQ(answer.stop_reason, "length");
  EXPECT_EQ(answer.output_tokens, 7);
  apply_openai_chunk(parse(R"({"choices":{}})"), answer);
  EXPECT_EQ(answer.text, "A");

  auto error = apply_openai_chunk(
      parse(R"({"error":{"message":"quota"},"choices":[{"delta":{"content":"B"}}]})"), answer);
  ASSERT_TRUE(error.error);
  EXPECT_EQ(error.error->message(), "API error (0): quota");
  EXPECT_EQ(answer.text, "A");
  EXPECT_FALSE(apply_openai_chunk(parse(R"({"error":"not an object"})"), answer).error);
}

TEST(ApiErrors, ClassifyByStatusThenType) {
  struct Case {
    int status;
    const char* type;
    AiErrorKind kind;
  };
  const Case cases[] = {
      {401, "", AiErrorKind::BadKey},
      {400, "authentication_error", AiErrorKind::BadKey},
      {429, "overloaded_error", AiErrorKind::RateLimited},
      {529, "rate_limit_error", AiErrorKind::RateLimited},
      {503, "overloaded_error", AiErrorKind::Overloaded},
      {529, "", AiErrorKind::Overloaded},
      {500, "Overloaded_error", AiErrorKind::Api},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_api_error(c.status, c.type, "m", std::nullopt).kind, c.kind)
        << c.status << c.type;
}

TEST(ApiErrors, FromFailedResponses) {
  struct Case {
    int status;
    std::optional<std::string> retry_after;
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {500, std::nullopt, "upstream down", "API error (500): Internal Server Error: upstream down"},
      {400, std::nullopt, R"({"error":{"type":"other_error","message":"too long"}})",
       "API error (400): too long"},
      {400, std::nullopt, R"({"error":{"message":""}})", "API error (400): "},
      {404, std::nullopt, "", "API error (404): Not Found."},
      {502, std::nullopt, "bad \xFF byte", "API error (502): Bad Gateway: bad \xEF\xBF\xBD byte"},
      {401, std::nullopt, R"({"error":{"type":"x","message":"y"}})",
       "The API key was rejected. Check it in Settings."},
      {429, "abc", "", "Rate limit reached."},
      {429, "-3", "", "Rate limit reached. Try again in 0s."},
      {429, "0.1", "", "Rate limit reached. Try again in 1s."},
      {429, "Wed, 21 Oct 2015 07:28:00 GMT", "", "Rate limit reached."},
      {429, "30", "", "Rate limit reached. Try again in 30s."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(api_error_from_response(c.status, c.retry_after, c.body).message(), c.message)
        << c.body;
}

TEST(RetryAfter, ParsesSecondsOnly) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> seconds;
  };
  const Case cases[] = {
      {"3", 3},
      {"1.2", 2},
      {"0.1", 1},
      {"-3", 0},
      {"+4", 4},
      {"1e1", 10},
      {"5.", 5},
      {".5", 1},
      {"NaN", 0},
      {"-inf", 0},
      {"Infinity", UINT64_MAX},
      {"1e400", UINT64_MAX},
      {"1e-400", 0},
      {"", std::nullopt},
      {" 3", std::nullopt},
      {"3\t", std::nullopt},
      {"\t", std::nullopt},
      {"3s", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"3\xC3\xA9", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_retry_after(c.value), c.seconds) << '"' << c.value << '"';
}

}  // namespace
}  // namespace dravik
