#include "ai/stream_answer.h"

#include "ai/answer_fixture.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using testing::anthropic_end;
using testing::anthropic_start;
using testing::anthropic_stop;
using testing::anthropic_text;
using testing::LoopbackServer;
using testing::openai_text;

const std::vector<std::string> kSse = {"Content-Type: text/event-stream"};

LoopbackServer::Script anthropic_answer(const std::vector<std::string>& pieces,
                                        const std::string& stop = "end_turn") {
  std::vector<std::string> chunks{anthropic_start()};
  for (const auto& piece : pieces) chunks.push_back(anthropic_text(piece));
  chunks.push_back(anthropic_stop(stop));
  chunks.push_back(anthropic_end());
  return LoopbackServer::chunked(200, kSse, chunks, 5ms);
}

class StreamAnswer : public testing::AnswerFixture {};

TEST_F(StreamAnswer, AnthropicWireAndAnswer) {
  server.push(anthropic_answer({"Hel", "lo ", "\\u00e9"}));
  settings.anthropic_workspace_id = " ws-1 ";
  AiOutcome outcome = ask();
  ASSERT_TRUE(std::holds_alternative<AiResult>(outcome)) << message_of(outcome);
  const auto& answer = std::get<AiResult>(outcome);
  EXPECT_EQ(answer.text, "Hello \xC3\xA9");
  EXPECT_EQ(answer.model, "claude-x");
  EXPECT_EQ(answer.input_tokens, 10);
  EXPECT_EQ(answer.output_tokens, 5);
  EXPECT_EQ(answer.stop_reason, "end_turn");
  EXPECT_EQ(deltas, (std::vector<std::string>{"Hel", "lo ", "\xC3\xA9"}));
  EXPECT_EQ(usage, (std::vector<Usage>{{"claude-x", 10, 5, "chat"}}));
  EXPECT_EQ(registered(), 0u);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::string body =
      R"({"max_tokens":16000,"messages":[{"content":"Hello?","role":"user"}],"model":"claude-fast",)"
      R"("output_config":{"effort":"low"},"stream":true})";
  EXPECT_EQ(requests[0],
            "POST /v1/messages HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: dravik/1.0.3\r\nAccept: */*\r\n"
                "content-type: application/json\r\nx-api-key: sk-ant-secret\r\n"
                "anthropic-version: 2026-10-21\r\nanthropic-workspace-id: ws-1\r\n"
                "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST_F(StreamAnswer, OpenAiWireAndAnswer) {
  settings.provider = "openai";
  server.push(LoopbackServer::chunked(
      200, kSse,
      {openai_text("Hi"),
       "data: "
       "{\"model\":\"gpt-x\",\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}"
       "\n\n",
       "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":11,\"completion_tokens\":2}}\n\n",
       "data: [DONE]\n\n"},
      5ms));
  AiRequest r = request("deep");
  r.purpose = "";
  r.max_tokens = 50;
  AiOutcome outcome = ask(r);
  ASSERT_TRUE(std::holds_alternative<AiResult>(outcome)) << message_of(outcome);
  EXPECT_EQ(std::get<AiResult>(outcome).stop_reason, "stop");
  EXPECT_EQ(usage, (std::vector<Usage>{{"gpt-x", 11, 2, ""}}));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::string body =
      R"({"messages":[{"content":"Hello?","role":"user"}],"model":"gpt-deep","stream":true,)"
      R"("stream_options":{"include_usage":true}})";
  EXPECT_EQ(
      requests[0],
      "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
          "\r\nUser-Agent: dravik/1.0.3\r\nAccept: */*\r\n"
          "content-type: application/json\r\nauthorization: Bearer sk-oai-secret\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST_F(StreamAnswer, RetryTable) {
  auto status = [](int code, const std::string& body, std::vector<std::string> headers = {}) {
    return LoopbackServer::respond(code, headers, body);
  };
  struct Case {
    const char* name;
    std::vector<LoopbackServer::Script> scripts;
    std::string outcome;
    std::size_t attempts;
    std::vector<int> sleeps;
  };
  const std::string ok = "answer: ok";
  const std::vector<Case> cases = {
      {"503 503 200",
       {status(503, "a"), status(503, "b"), anthropic_answer({"ok"})},
       ok,
       3,
       {2, 4}},
      {"503 x3",
       {status(503, "a"), status(503, "b"), status(503, "third")},
       "API error (503): Service Unavailable: third",
       3,
       {2, 4}},
      {"529 200", {status(529, "busy"), anthropic_answer({"ok"})}, ok, 2, {2}},
      {"429 retry-after 30",
       {status(429, "", {"retry-after: 30"})},
       "Rate limit reached. Try again in 30s.",
       1,
       {}},
      {"429 retry-after 21",
       {status(429, "", {"Retry-After: 21"})},
       "Rate limit reached. Try again in 21s.",
       1,
       {}},
      {"429 retry-after 1.2",
       {status(429, "", {"retry-after: 1.2"}), anthropic_answer({"ok"})},
       ok,
       2,
       {2}},
      {"429 retry-after 0",
       {status(429, "", {"retry-after: 0"}), anthropic_answer({"ok"})},
       ok,
       2,
       {0}},
      {"429 x3",
       {status(429, ""), status(429, ""), status(429, "")},
       "Rate limit reached.",
       3,
       {2, 4}},
      {"400",
       {status(400, R"({"error":{"type":"invalid_request_error","message":"too long"}})")},
       "API error (400): too long",
       1,
       {}},
      {"404", {status(404, "nope")}, "API error (404): Not Found: nope", 1, {}},
      {"401", {status(401, "whatever")}, "The API key was rejected. Check it in Settings.", 1, {}},
      {"redirect not followed",
       {status(307, "moved", {"Location: /elsewhere"})},
       "API error (307): The server redirected the request to " + server.base_url() +
           "/elsewhere. Redirects are not followed: put the final address in Settings.",
       1,
       {}},
      {"drop before head x3",
       {{LoopbackServer::drop()}, {LoopbackServer::drop()}, {LoopbackServer::drop()}},
       "",
       3,
       {2, 4}},
      {"drop then answer", {{LoopbackServer::drop()}, anthropic_answer({"ok"})}, ok, 2, {2}},
      // What the sentences say when servers answer as they really do.
      {"no quota left",
       {status(429,
               R"({"error":{"message":"You exceeded your current quota, please check your plan )"
               R"(and billing details.","type":"insufficient_quota","param":null,)"
               R"("code":"insufficient_quota"}})")},
       "The account has no quota left with the AI provider: You exceeded your current quota, "
       "please check your plan and billing details.",
       1,
       {}},
      {"retry-after as an HTTP date",
       {status(
            429, "",
            {"Date: Wed, 21 Oct 2026 07:28:00 GMT", "Retry-After: Wed, 21 Oct 2026 07:28:03 GMT"}),
        anthropic_answer({"ok"})},
       ok,
       2,
       {3}},
      {"the last wait asked for",
       {status(429, "", {"Retry-After: 2"}), status(429, "", {"Retry-After: 1"}), status(429, "")},
       "Rate limit reached. Try again in 1s.",
       3,
       {2, 1}},
      {"a wait asked for once, then none",
       {status(429, "", {"Retry-After: 3"}), status(429, ""), status(429, "")},
       "Rate limit reached. Try again in 3s.",
       3,
       {3, 4}},
      {"an HTTP date past the limit",
       {status(
           429, "",
           {"Date: Wed, 21 Oct 2026 07:28:00 GMT", "Retry-After: Wed, 21 Oct 2026 07:29:00 GMT"})},
       "Rate limit reached. Try again in 60s.",
       1,
       {}},
      {"a proxy's error page",
       {status(502,
               "<html><head><title>502 Bad Gateway</title></head><body><center><h1>502 "
               "Bad Gateway</h1></center><hr><center>nginx</center></body></html>"),
        status(502, "<html></html>"), status(502, "<html><title>502 Bad Gateway</title></html>")},
       "API error (502): Bad Gateway.",
       3,
       {2, 4}},
      {"a 404 page",
       {status(404,
               "<!DOCTYPE html>\n<html><head><title>Page not found</title></head>"
               "<body>" +
                   std::string(5000, 'x') + "</body></html>")},
       "API error (404): Not Found: Page not found",
       1,
       {}},
      {"a long plain-text body",
       {status(400, "upstream said: " + std::string(300, 'y'))},
       "API error (400): Bad Request: upstream said: " + std::string(105, 'y') + "\xE2\x80\xA6",
       1,
       {}},
      {"a redirect elsewhere",
       {status(301, "", {"Location: https://api.example.com/v1/messages"})},
       "API error (301): The server redirected the request to https://api.example.com/v1/messages. "
       "Redirects are not followed: put the final address in Settings.",
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = server.requests().size();
    for (const auto& script : c.scripts) server.push(script);
    sleeps.clear();
    usage.clear();
    AiOutcome outcome = ask();
    std::string text = message_of(outcome);
    if (c.outcome.empty())
      EXPECT_EQ(text.rfind("Network error: ", 0), 0u) << text;
    else
      EXPECT_EQ(text, c.outcome);
    EXPECT_EQ(server.requests().size() - before, c.attempts);
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(usage.size(), text == ok ? 1u : 0u) << "usage only on success";
    EXPECT_EQ(registered(), 0u);
  }
}

TEST_F(StreamAnswer, TimeOutsPerHeadAndPerChunk) {
  // Ten seconds, 200 ms here; both waits end the request without another attempt.
  settings.request_timeout_secs = 0;
  server.push({LoopbackServer::pause(600ms), LoopbackServer::write("HTTP/1.1 200 OK\r\n\r\n")});
  EXPECT_EQ(message_of(ask()), "The request timed out.");

  auto stalled = LoopbackServer::chunked(
      200, kSse, {anthropic_start(), anthropic_text("part"), anthropic_stop()}, 0ms);
  stalled.insert(stalled.begin() + 3, LoopbackServer::pause(600ms));
  server.push(stalled);
  deltas.clear();
  EXPECT_EQ(message_of(ask()), "The request timed out.");
  EXPECT_EQ(deltas, (std::vector<std::string>{"part"}));
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_TRUE(usage.empty());
  EXPECT_TRUE(sleeps.empty());

  // Chunks arriving more often than the time-out keep a slow stream alive.
  server.push(LoopbackServer::chunked(200, kSse,
                                      {anthropic_start(), anthropic_text("a"), anthropic_text("b"),
                                       anthropic_text("c"), anthropic_stop(), anthropic_end()},
                                      120ms));
  EXPECT_EQ(message_of(ask()), "answer: abc");

  struct Clamp {
    std::uint64_t in, out;
  };
  for (Clamp c : {Clamp{0, 10}, Clamp{10, 10}, Clamp{60, 60}, Clamp{600, 600}, Clamp{601, 600},
                  Clamp{5000, 600}})
    EXPECT_EQ(answer_time_out_secs(c.in), c.out) << c.in;
}

TEST_F(StreamAnswer, StreamFaults) {
  struct Case {
    const char* name;
    LoopbackServer::Script script;
    std::string outcome;
    std::vector<std::string> deltas;
  };
  std::vector<Case> cases = {
      {"drop mid-stream",
       LoopbackServer::chunked(200, kSse, {anthropic_start(), anthropic_text("half")}, 5ms, false),
       "",
       {"half"}},
      {"error event",
       LoopbackServer::chunked(
           200, kSse,
           {anthropic_text("x"),
            "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
            "\"message\":\"Overloaded\"}}\n\n" +
                anthropic_text("dropped")}),
       "The AI service is temporarily overloaded. Try again shortly.",
       {"x"}},
      {"refusal with blank text",
       anthropic_answer({" \\n "}, "refusal"),
       "The model declined this request.",
       {" \n "}},
      {"refusal with text", anthropic_answer({"Sorry"}, "refusal"), "answer: Sorry", {"Sorry"}},
      {"unterminated last event",
       LoopbackServer::chunked(200, kSse,
                               {anthropic_text("a"), anthropic_end(),
                                "data: {\"type\":\"content_block_delta\",\"delta\":"
                                "{\"type\":\"text_delta\",\"text\":\"b\"}}\n"}),
       "answer: a",
       {"a"}},
      {"empty piece still emitted", anthropic_answer({"", "z"}), "answer: z", {"", "z"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.push(c.script);
    deltas.clear();
    usage.clear();
    std::string text = message_of(ask());
    if (c.outcome.empty())
      EXPECT_EQ(text.rfind("Network error: ", 0), 0u) << text;
    else
      EXPECT_EQ(text, c.outcome);
    EXPECT_EQ(deltas, c.deltas);
    EXPECT_EQ(usage.size(), text.rfind("answer: ", 0) == 0 ? 1u : 0u);
    EXPECT_TRUE(sleeps.empty()) << "no retry after a success status";
  }
}

TEST_F(StreamAnswer, UsesTheConfiguredModelWhenTheStreamNamesNone) {
  server.push(
      LoopbackServer::chunked(200, kSse, {anthropic_text("a"), anthropic_stop(), anthropic_end()}));
  AiRequest r = request();
  r.purpose = "notes";
  AiOutcome outcome = ask(r);
  ASSERT_TRUE(std::holds_alternative<AiResult>(outcome)) << message_of(outcome);
  EXPECT_EQ(std::get<AiResult>(outcome).model, "claude-fast");
  EXPECT_EQ(usage, (std::vector<Usage>{{"claude-fast", 0, 5, "notes"}}));
}

TEST_F(StreamAnswer, CancelAtItsCheckPoints) {
  // During the wait before a retry: the next attempt is never sent.
  server.push(LoopbackServer::respond(503, {}, "busy"));
  on_sleep = [this] { cancel("req-1"); };
  EXPECT_EQ(message_of(ask()), "Cancelled.");
  EXPECT_EQ(server.requests().size(), 1u);
  on_sleep = nullptr;

  // While streaming: before the next chunk is awaited.
  server.push(LoopbackServer::chunked(
      200, kSse,
      {anthropic_start(), anthropic_text("one"), anthropic_text("two"), anthropic_stop()}, 50ms));
  deltas.clear();
  on_delta = [this] { cancel("req-1"); };
  EXPECT_EQ(message_of(ask()), "Cancelled.");
  EXPECT_EQ(deltas, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(usage.empty());
  EXPECT_EQ(registered(), 0u);
}

TEST_F(StreamAnswer, ChecksBeforeSending) {
  struct Case {
    const char* name;
    std::function<void(Settings&, std::map<std::string, std::string>&)> change;
    std::string outcome;
  };
  const Case cases[] = {
      {"blank model", [](Settings& s, auto&) { s.fast_model = " \t\xE2\x80\x83"; },
       "No model name is set for this provider. Add one in Settings."},
      {"model before key",
       [](Settings& s, auto& k) {
         s.fast_model = "";
         k.clear();
       },
       "No model name is set for this provider. Add one in Settings."},
      {"no key", [](Settings&, auto& k) { k.clear(); },
       "No API key saved for the selected AI provider. Add one in Settings."},
      {"provider in capitals", [](Settings& s, auto&) { s.provider = "Anthropic"; },
       "No API key saved for the selected AI provider. Add one in Settings."},
      {"plain http to another host",
       [](Settings& s, auto&) {
         s.provider = "openai";
         s.openai_base_url = "http://example.com/v1";
       },
       "Network error: Refusing to send the API key to this address: use https, or plain http only "
       "to this computer "
       "(127.0.0.1 or localhost)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings saved = settings;
    auto saved_keys = keys;
    c.change(settings, keys);
    bool flag_seen = false;
    auto register_request = services.register_request;
    services.register_request = [&](const std::string& id) {
      flag_seen = true;
      return register_request(id);
    };
    EXPECT_EQ(message_of(ask()), c.outcome);
    EXPECT_FALSE(flag_seen) << "nothing registered";
    services.register_request = register_request;
    settings = saved;
    keys = saved_keys;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StreamAnswer, ClientRejectionsAreRetriedNetworkErrors) {
  settings.provider = "openai";
  settings.openai_base_url = "";
  EXPECT_EQ(message_of(ask()),
            "Network error: The address \"/chat/completions\" is not a full http or https address "
            "(Bad scheme).");
  EXPECT_EQ(sleeps, (std::vector<int>{2, 4}));

  // A key with a line break never reaches the wire, nor the error text.
  sleeps.clear();
  settings.provider = "anthropic";
  keys["anthropic"] = "sk-bad\r\nX-Injected: yes";
  std::string text = message_of(ask());
  EXPECT_EQ(text, "Network error: The header x-api-key contains a control character.");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(StreamAnswer, FailedBodiesAreBounded) {
  server.push(LoopbackServer::respond(400, {}, std::string(3 << 20, 'e')));
  EXPECT_EQ(message_of(ask()), "API error (400): The error response was larger than 1 MiB.");
  server.push(LoopbackServer::respond(401, {}, std::string(3 << 20, 'e')));
  EXPECT_EQ(message_of(ask()), "The API key was rejected. Check it in Settings.");
}

}  // namespace
}  // namespace dravik
