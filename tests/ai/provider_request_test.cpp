#include "ai/provider_request.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

AiRequest request_with(const char* messages) {
  AiRequest request;
  request.request_id = "r";
  request.tier = "fast";
  request.messages = Json::parse(messages);
  return request;
}

TEST(ProviderRequest, AnthropicBodyByteForByte) {
  Settings settings = default_settings();
  settings.anthropic_workspace_id = "  ws  ";
  AiRequest request =
      request_with(R"([{"role":"user","content":"Hi"},{"role":"assistant","content":"Yo"}])");
  request.system = " be brief ";
  auto built =
      build_provider_request(settings, request, false, false, "m", "sk-1", "http://127.0.0.1:9");
  EXPECT_EQ(built.url, "http://127.0.0.1:9/v1/messages");
  EXPECT_EQ(built.workspace_id, "ws");
  EXPECT_EQ(
      write_json(built.body),
      R"({"max_tokens":16000,"messages":[{"content":"Hi","role":"user"},{"content":"Yo","role":"assistant"}],)"
      R"("model":"m","output_config":{"effort":"low"},"stream":true,"system":" be brief "})");
  EXPECT_EQ(provider_headers(built), (HeaderList{{"content-type", "application/json"},
                                                 {"x-api-key", "sk-1"},
                                                 {"anthropic-version", "2026-10-21"},
                                                 {"anthropic-workspace-id", "ws"}}));
  EXPECT_EQ(build_provider_request(settings, request, false, false, "m", "k").url,
            "https://api.anthropic.com/v1/messages");
}

TEST(ProviderRequest, AnthropicOptionalKeys) {
  struct Case {
    std::optional<std::string> system;
    std::string effort;
    std::optional<std::uint32_t> max_tokens;
    const char* body;
  };
  const Case cases[] = {
      {"   ", "none", std::nullopt,
       R"({"max_tokens":16000,"messages":[],"model":"m","stream":true})"},
      {std::nullopt, "", 0, R"({"max_tokens":0,"messages":[],"model":"m","stream":true})"},
      {"\xE2\x80\x83", "None", 5,
       R"({"max_tokens":5,"messages":[],"model":"m","output_config":{"effort":"None"},"stream":true})"},
      {std::nullopt, " low", std::nullopt,
       R"({"max_tokens":16000,"messages":[],"model":"m","output_config":{"effort":" low"},"stream":true})"},
  };
  for (const auto& c : cases) {
    Settings settings = default_settings();
    settings.deep_effort = c.effort;
    settings.anthropic_workspace_id = " \t ";
    AiRequest request = request_with("[]");
    request.system = c.system;
    request.max_tokens = c.max_tokens;
    auto built = build_provider_request(settings, request, true, false, "m", "k");
    EXPECT_EQ(write_json(built.body), c.body) << c.effort;
    EXPECT_EQ(provider_headers(built).size(), 3u) << "no workspace header for a blank id";
  }
}

TEST(ProviderRequest, OpenAiBodyByteForByte) {
  Settings settings = default_settings();
  settings.openai_base_url = " \thttps://llm.example/v1// ";
  settings.anthropic_workspace_id = "ws";
  AiRequest request = request_with(R"([{"role":"user","content":"Hi"}])");
  request.system = "sys";
  request.max_tokens = 99;
  auto built = build_provider_request(settings, request, true, true, "gpt", "sk-2");
  EXPECT_EQ(built.url, "https://llm.example/v1/chat/completions");
  EXPECT_EQ(built.workspace_id, "");
  EXPECT_EQ(
      write_json(built.body),
      R"({"messages":[{"content":"sys","role":"system"},{"content":"Hi","role":"user"}],"model":"gpt",)"
      R"("stream":true,"stream_options":{"include_usage":true}})");
  EXPECT_EQ(provider_headers(built),
            (HeaderList{{"content-type", "application/json"}, {"authorization", "Bearer sk-2"}}));

  settings.openai_base_url = "";
  EXPECT_EQ(build_provider_request(settings, request, true, true, "gpt", "k").url,
            "/chat/completions");
  request.system = "  ";
  request.messages = Json::parse(R"({"not":"a list"})");
  EXPECT_EQ(write_json(
                build_provider_request(settings, request, true, true, "gpt", "k").body["messages"]),
            "[]");
}

TEST(ProviderRequest, ImagesGoIntoTheLastUserMessage) {
  AiRequest request = request_with(
      R"([{"role":"user","content":"one"},{"role":"assistant","content":"two"},{"role":"user","content":"three","name":"n"}])");
  request.image_jpeg = "A";
  request.images = std::vector<std::string>{"", "B"};
  EXPECT_EQ(collect_images(request), (std::vector<std::string>{"A", "B"}));

  auto anthropic = build_provider_request(default_settings(), request, false, false, "m", "k");
  EXPECT_EQ(
      write_json(anthropic.body["messages"]),
      R"([{"content":"one","role":"user"},{"content":"two","role":"assistant"},)"
      R"({"content":[{"source":{"data":"A","media_type":"image/jpeg","type":"base64"},"type":"image"},)"
      R"({"source":{"data":"B","media_type":"image/jpeg","type":"base64"},"type":"image"},)"
      R"({"text":"three","type":"text"}],"name":"n","role":"user"}])");

  auto openai = build_provider_request(default_settings(), request, false, true, "m", "k");
  EXPECT_EQ(
      write_json(openai.body["messages"][2]),
      R"({"content":[{"text":"three","type":"text"},)"
      R"({"image_url":{"url":"data:image/jpeg;base64,A"},"type":"image_url"},)"
      R"({"image_url":{"url":"data:image/jpeg;base64,B"},"type":"image_url"}],"name":"n","role":"user"})");
}

TEST(ProviderRequest, AttachImagesEdgeCases) {
  const std::vector<std::string> images{"A"};
  struct Case {
    const char* messages;
    const char* result;
  };
  const Case cases[] = {
      {R"([{"role":"assistant","content":"x"}])", R"([{"content":"x","role":"assistant"}])"},
      {R"("text")", "[]"},
      {R"([{"role":"user","content":[{"type":"text","text":"old"}]}])",
       R"([{"content":[{"text":"","type":"text"},{"image_url":{"url":"data:image/jpeg;base64,A"},"type":"image_url"}],"role":"user"}])"},
      {R"([{"role":"user"},{"role":"USER","content":"x"}])",
       R"([{"content":[{"text":"","type":"text"},{"image_url":{"url":"data:image/jpeg;base64,A"},"type":"image_url"}],"role":"user"},{"content":"x","role":"USER"}])"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(write_json(attach_images(Json::parse(c.messages), images, true)), c.result)
        << c.messages;
  // No images: the messages go out exactly as given, whatever they are.
  AiRequest request = request_with(R"("text")");
  EXPECT_EQ(write_json(build_provider_request(default_settings(), request, false, false, "m", "k")
                           .body["messages"]),
            R"("text")");
}

}  // namespace
}  // namespace dravik
