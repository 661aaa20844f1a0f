#include "ai/sse_parser.h"

#include <gtest/gtest.h>

#include <random>

#include "ai/sse_fixtures.h"
#include "ai/stream_events.h"

namespace dravik {
namespace {

std::vector<Json> feed(const std::string& stream, const std::vector<std::size_t>& cuts) {
  SseParser parser;
  std::vector<Json> values;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    for (auto& v : parser.push(std::string_view(stream).substr(at, cut - at)))
      values.push_back(std::move(v));
    at = cut;
  }
  for (auto& v : parser.push(std::string_view(stream).substr(at))) values.push_back(std::move(v));
  return values;
}

TEST(SseParser, SameEventsHoweverTheBytesArrive) {
  for (const std::string& stream : {testing::anthropic_stream(), testing::openai_stream()}) {
    std::vector<Json> whole = feed(stream, {});
    ASSERT_GE(whole.size(), 5u);

    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < stream.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(feed(stream, every_byte), whole) << "byte by byte";

    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
      std::vector<std::size_t> cuts;
      std::size_t at = 0;
      while (true) {
        at += 1 + random() % 40;
        if (at >= stream.size()) break;
        cuts.push_back(at);
      }
      ASSERT_EQ(feed(stream, cuts), whole) << "round " << round;
    }
  }
}

TEST(SseParser, FoldedStreamsGiveTheRecordedAnswer) {
  AiResult anthropic;
  for (const Json& v : feed(testing::anthropic_stream(), {}))
    ASSERT_FALSE(apply_anthropic_event(v, anthropic).error);
  EXPECT_EQ(anthropic.text, "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80!");
  EXPECT_EQ(anthropic.model, "claude-test");
  EXPECT_EQ(anthropic.input_tokens, 215);
  EXPECT_EQ(anthropic.output_tokens, 42);
  EXPECT_EQ(anthropic.stop_reason, "end_turn");

  AiResult openai;
  for (const Json& v : feed(testing::openai_stream(), {}))
    ASSERT_FALSE(apply_openai_chunk(v, openai).error);
  EXPECT_EQ(openai.text, "Caf\xC3\xA9 \xF0\x9F\x98\x80!");
  EXPECT_EQ(openai.model, "gpt-test");
  EXPECT_EQ(openai.input_tokens, 31);
  EXPECT_EQ(openai.output_tokens, 9);
  EXPECT_EQ(openai.stop_reason, "stop");
}

TEST(SseParser, EventBoundaries) {
  SseParser parser;
  EXPECT_TRUE(parser.push("data: {\"a\":").empty());
  auto one = parser.push("1}\n\ndata: [DONE]\n\ndata: {\"b\":2}\n\ndata: {\"c\":3}\n\n\n");
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[0], Json::parse(R"({"a":1})"));
  EXPECT_EQ(one[2], Json::parse(R"({"c":3})"));
  EXPECT_EQ(parser.pending(), "\n");  // a lone line feed waits for more bytes

  SseParser crlf;
  EXPECT_EQ(crlf.push("data: {\"a\":1}\r\n\r\n"), (std::vector<Json>{Json::parse(R"({"a":1})")}));
  EXPECT_EQ(crlf.pending(), "");
  // A carriage return alone ends nothing.
  EXPECT_TRUE(crlf.push("data: {\"a\":1}\r\r").empty());
}

TEST(SseParser, DataLines) {
  struct Case {
    const char* event;
    const char* data;
  };
  const Case cases[] = {
      {"data: {\"a\":\n data\ndata: 1}", "{\"a\":\n1}"},
      {"DATA: x\n data: y\ndata:z", "z"},
      {"data:\ndata: x", "x"},  // an empty first value adds no line feed
      {"data: x\ndata:", "x\n"},
      {"data:\xE2\x80\x83 x \r\nid: 4\r\n: note",
       "x "},  // leading Unicode white space goes, trailing stays
      {"event: ping", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sse_event_data(c.event), c.data) << c.event;

  SseParser parser;
  auto joined = parser.push("data: {\"a\":\ndata: 1}\n\n");
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0], Json::parse(R"({"a":1})"));
}

TEST(SseParser, HostileInputKeepsOnlyTheUnfinishedTail) {
  SseParser parser;
  // Invalid UTF-8 inside an event is replaced, not fatal.
  auto replaced = parser.push("data: {\"t\":\"\xFF\xC3\"}\n\n");
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0]["t"], "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Garbage and deep nesting are dropped silently.
  EXPECT_TRUE(parser.push("data: {{{{\n\ndata: " + std::string(100000, '[') + "\n\n").empty());
  EXPECT_EQ(parser.pending(), "");
  std::string big(3 << 20, 'x');
  EXPECT_TRUE(parser.push(big).empty());
  EXPECT_EQ(parser.pending().size(), big.size());
  EXPECT_TRUE(parser.push("\n\n").empty());
  EXPECT_EQ(parser.pending(), "");
}

}  // namespace
}  // namespace dravik
