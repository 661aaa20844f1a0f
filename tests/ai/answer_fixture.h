#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "ai/stream_answer.h"
#include "net/loopback_server.h"

namespace dravik::testing {

// Anthropic events and chat-completion chunks as the services write them.
inline std::string anthropic_event(const std::string& type, const std::string& json) {
  return "event: " + type + "\ndata: " + json + "\n\n";
}
inline std::string anthropic_start(const std::string& model = "claude-x") {
  return anthropic_event("message_start",
                         R"({"type":"message_start","message":{"model":")" + model +
                             R"(","usage":{"input_tokens":7,"cache_read_input_tokens":3}}})");
}
inline std::string anthropic_text(const std::string& text) {
  return anthropic_event(
      "content_block_delta",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text +
          R"("}})");
}
inline std::string anthropic_stop(const std::string& reason = "end_turn", int output = 5) {
  return anthropic_event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":")" +
                                              reason + R"("},"usage":{"output_tokens":)" +
                                              std::to_string(output) + "}}");
}
inline std::string anthropic_end() {
  return anthropic_event("message_stop", R"({"type":"message_stop"})");
}
inline std::string openai_text(const std::string& text) {
  return R"(data: {"model":"gpt-x","choices":[{"index":0,"delta":{"content":")" + text +
         "\"}}]}\n\n";
}

// One answer client against a loopback server, with every service recorded.
class AnswerFixture : public ::testing::Test {
 protected:
  struct Usage {
    std::string model;
    std::int64_t input_tokens, output_tokens;
    std::string purpose;
    bool operator==(const Usage&) const = default;
  };

  AnswerFixture() {
    settings.fast_model = " claude-fast ";
    settings.deep_model = "claude-deep";
    settings.openai_fast_model = "gpt-fast";
    settings.openai_deep_model = "gpt-deep";
    settings.openai_base_url = server.base_url() + "/v1/";
    keys["anthropic"] = "sk-ant-secret";
    keys["openai"] = "sk-oai-secret";
    services.settings = [this] { return settings; };
    services.api_key = [this](const std::string& provider) -> std::optional<std::string> {
      auto it = keys.find(provider);
      return it == keys.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    services.register_request = [this](const std::string& id) {
      auto flag = std::make_shared<std::atomic<bool>>(false);
      std::lock_guard lock(mutex);
      flags[id] = flag;
      return flag;
    };
    services.unregister_request = [this](const std::string& id) {
      std::lock_guard lock(mutex);
      flags.erase(id);
    };
    services.emit_delta = [this](const AiDelta& delta) {
      {
        std::lock_guard lock(mutex);
        deltas.push_back(delta.text);
      }
      EXPECT_EQ(delta.request_id, "req-1");
      if (on_delta) on_delta();
    };
    services.record_usage = [this](const std::string& model, std::int64_t in, std::int64_t out,
                                   const std::string& purpose) {
      usage.push_back({model, in, out, purpose});
    };
  }

  AnswerClient client() {
    AnswerClientOptions options;
    options.anthropic_base = anthropic_base.empty() ? server.base_url() : anthropic_base;
    if (!real_pauses)
      options.sleep = [this](std::chrono::seconds s, const std::atomic<bool>&) {
        sleeps.push_back(static_cast<int>(s.count()));
        if (on_sleep) on_sleep();
      };
    options.time_out_second = std::chrono::milliseconds(20);  // the 10 s minimum becomes 200 ms
    return AnswerClient(http, options);
  }

  AiRequest request(const std::string& tier = "fast") {
    AiRequest r;
    r.request_id = "req-1";
    r.tier = tier;
    r.messages = Json::parse(R"([{"role":"user","content":"Hello?"}])");
    return r;
  }

  AiOutcome ask(AiRequest r) { return client().stream_answer(services, std::move(r)); }
  AiOutcome ask() { return ask(request()); }

  void cancel(const std::string& id) {
    std::lock_guard lock(mutex);
    if (auto it = flags.find(id); it != flags.end()) it->second->store(true);
  }
  std::size_t registered() {
    std::lock_guard lock(mutex);
    return flags.size();
  }

  static std::string message_of(const AiOutcome& outcome) {
    if (auto* error = std::get_if<AiError>(&outcome)) return error->message();
    return "answer: " + std::get<AiResult>(outcome).text;
  }

  std::shared_ptr<HttpClient> http = HttpClient::create().release_value();  // cannot fail here
  LoopbackServer server;
  Settings settings = default_settings();
  std::map<std::string, std::string> keys;
  AnswerServices services;
  std::mutex mutex;
  std::map<std::string, CancelFlag> flags;
  std::vector<std::string> deltas;
  std::vector<Usage> usage;
  std::vector<int> sleeps;
  std::function<void()> on_sleep;
  std::function<void()> on_delta;
  bool real_pauses = false;    // waits before retries really pass (and see a cancel)
  std::string anthropic_base;  // empty: the plain loopback server
};

}  // namespace dravik::testing
