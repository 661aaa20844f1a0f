// Servers and networks as they really behave: silent ones, replies that are not answers, and an
// office https proxy in front of the service.
#include <future>

#include "ai/answer_fixture.h"
#include "ai/stream_answer.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using testing::anthropic_end;
using testing::anthropic_start;
using testing::anthropic_stop;
using testing::anthropic_text;
using testing::ConnectProxy;
using testing::LoopbackServer;
using testing::openai_text;
using testing::ProxyEnvironment;
using testing::TestCertificates;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kSse = {"Content-Type: text/event-stream"};

class AnswerFaults : public testing::AnswerFixture {};

TEST_F(AnswerFaults, CancelEndsEveryWaitAtOnce) {
  // Twelve seconds of time-out here: only the cancel can end these requests early.
  settings.request_timeout_secs = 600;
  real_pauses = true;
  struct Case {
    const char* name;
    LoopbackServer::Script script;
  };
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  const std::string first = anthropic_start() + anthropic_text("thinking");
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", first.size());
  const Case cases[] = {
      {"silent before the head", {LoopbackServer::pause(20s)}},
      {"silent after the head", {LoopbackServer::write(head), LoopbackServer::pause(20s)}},
      {"silent between chunks",
       {LoopbackServer::write(head + size + first + "\r\n"), LoopbackServer::pause(20s)}},
      {"in the pause before a retry", LoopbackServer::respond(503, {}, "busy")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = server.requests().size();
    server.push(c.script);
    auto outcome = std::async(std::launch::async, [this] { return message_of(ask()); });
    std::this_thread::sleep_for(1s);
    auto cancelled_at = Clock::now();
    cancel("req-1");
    ASSERT_EQ(outcome.wait_for(2s), std::future_status::ready) << "the cancel was not seen";
    EXPECT_LT(Clock::now() - cancelled_at, 500ms);
    EXPECT_EQ(outcome.get(), "Cancelled.");
    EXPECT_EQ(server.requests().size() - before, 1u) << "no attempt after the cancel";
    EXPECT_EQ(registered(), 0u);
  }
  EXPECT_TRUE(usage.empty());
}

TEST_F(AnswerFaults, RepliesThatAreNotAnswers) {
  auto origin = server.base_url();
  auto openai_done = [](const std::string& body) {
    return body +
           "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";
  };
  struct Case {
    const char* name;
    const char* provider;
    LoopbackServer::Script script;
    std::string outcome;
    std::vector<std::string> deltas;
  };
  const std::string completion =
      R"({"id":"c1","object":"chat.completion","model":"gpt-4o-mini","choices":[{"index":0,)"
      R"("message":{"role":"assistant","content":"Whole answer"},"finish_reason":"stop"}],)"
      R"("usage":{"prompt_tokens":9,"completion_tokens":2}})";
  const std::vector<Case> cases = {
      {"a web page at the base URL",
       "openai",
       LoopbackServer::respond(200, {"Content-Type: text/html; charset=utf-8"},
                               "<!doctype html><html><title>Open WebUI</title></html>"),
       "The server at " + origin +
           " sent a web page (text/html), not an answer stream. Check the base URL.",
       {}},
      {"a web page for Anthropic too",
       "anthropic",
       LoopbackServer::respond(200, {"Content-Type: text/html"}, "<html></html>"),
       "The server at " + origin +
           " sent a web page (text/html), not an answer stream. Check the base URL.",
       {}},
      {"plain text",
       "openai",
       LoopbackServer::respond(200, {"Content-Type: text/plain"}, "hi"),
       "The server at " + origin + " sent text/plain, not an answer stream. Check the base URL.",
       {}},
      {"a stream whose events are not JSON",
       "openai",
       LoopbackServer::chunked(200, kSse, {"data: hello\n\n", "data: [DONE]\n\n"}),
       "The server at " + origin +
           " sent an event stream with no answer events in it. Check the base URL.",
       {}},
      {"an empty stream",
       "anthropic",
       LoopbackServer::respond(200, kSse, ""),
       "The server at " + origin +
           " sent an event stream with no answer events in it. Check the base URL.",
       {}},
      {"a whole chat.completion",
       "openai",
       LoopbackServer::respond(200, {"Content-Type: application/json"}, completion),
       "answer: Whole answer",
       {"Whole answer"}},
      {"JSON that is no completion",
       "openai",
       LoopbackServer::respond(200, {"Content-Type: application/json"}, R"({"object":"list"})"),
       "The server at " + origin +
           " sent JSON (application/json), not an answer stream. Check the base URL.",
       {}},
      {"OpenAI stream closed before its end",
       "openai",
       LoopbackServer::respond(200, kSse, openai_text("Hal")),
       "Network error: The answer stream ended before the answer was complete.",
       {"Hal"}},
      {"Anthropic stream closed before message_stop",
       "anthropic",
       LoopbackServer::respond(200, kSse,
                               anthropic_start() + anthropic_text("Hal") + anthropic_stop()),
       "Network error: The answer stream ended before the answer was complete.",
       {"Hal"}},
      {"OpenAI stream with its end",
       "openai",
       LoopbackServer::respond(200, kSse, openai_done(openai_text("Whole"))),
       "answer: Whole",
       {"Whole"}},
      {"a stream without a content type",
       "anthropic",
       LoopbackServer::respond(200, {}, anthropic_text("ok") + anthropic_end()),
       "answer: ok",
       {"ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.provider = c.provider;
    std::size_t before = server.requests().size();
    server.push(c.script);
    deltas.clear();
    usage.clear();
    std::string text = message_of(ask());
    EXPECT_EQ(text, c.outcome);
    EXPECT_EQ(deltas, c.deltas);
    EXPECT_EQ(server.requests().size() - before, 1u) << "never tried again";
    EXPECT_EQ(usage.size(), text.rfind("answer: ", 0) == 0 ? 1u : 0u);
  }
}

TEST_F(AnswerFaults, CompletionCountsAndModelAreKept) {
  settings.provider = "openai";
  server.push(LoopbackServer::respond(
      200, {"Content-Type: application/json"},
      R"({"object":"chat.completion","model":"gpt-4o-mini","choices":[{"message":)"
      R"({"content":"Yes"},"finish_reason":"stop"}],"usage":{"prompt_tokens":9,"completion_tokens":2}})"));
  AiOutcome outcome = ask();
  ASSERT_TRUE(std::holds_alternative<AiResult>(outcome)) << message_of(outcome);
  EXPECT_EQ(std::get<AiResult>(outcome).stop_reason, "stop");
  EXPECT_EQ(usage, (std::vector<Usage>{{"gpt-4o-mini", 9, 2, "chat"}}));
}

TEST_F(AnswerFaults, BehindAnHttpsProxyTheServersStatusCounts) {
  LoopbackServer tls(TestCertificates::get());
  ConnectProxy proxy;
  ProxyEnvironment environment(proxy.url());
  HttpClientOptions options;
  options.ca_file = TestCertificates::get().ca_file;
  http = HttpClient::create(options).release_value();  // cannot fail here
  anthropic_base = tls.base_url();

  tls.push(LoopbackServer::chunked(
      200, kSse,
      {anthropic_start(), anthropic_text("through"), anthropic_stop(), anthropic_end()}));
  EXPECT_EQ(message_of(ask()), "answer: through");
  EXPECT_EQ(deltas, (std::vector<std::string>{"through"}));

  tls.push(LoopbackServer::respond(
      401, {"Content-Type: application/json"},
      R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"));
  EXPECT_EQ(message_of(ask()), "The API key was rejected. Check it in Settings.");

  EXPECT_EQ(tls.requests().size(), 2u);
  ASSERT_EQ(proxy.connects().size(), 2u) << "both went through the proxy";
  EXPECT_EQ(proxy.connects()[0], "CONNECT 127.0.0.1:" + std::to_string(tls.port()) + " HTTP/1.1");
}

}  // namespace
}  // namespace dravik
