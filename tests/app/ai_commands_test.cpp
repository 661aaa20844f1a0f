/*
 * Drives the streaming chat command from invocation to stored usage, against a loopback HTTP
 * server that replays scripted replies. A streaming test stores a key in the keyring and queues
 * its reply before it starts the call, then compares the boxed answer with the events the shell
 * recorded, the usage rows and the requests the server saw. The shared AppState links the
 * commands: a running stream is listed there under its request id, and the cancel command finds it
 * by that id.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/key_store.h"
#include "app/keyring_support.h"
#include "net/http_client.h"
#include "net/loopback_server.h"
#include "storage/store.h"
#include "storage/usage_store.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

using testing::keyring_running;

// The text goes into the JSON unescaped, so it must hold no quote or backslash. The blank line at
// the end closes the event: chunk("lo") yields one data line whose content is "lo".
std::string chunk(const std::string& text) {
  return R"(data: {"model":"gpt-loop","choices":[{"index":0,"delta":{"content":")" + text +
         "\"}}]}\n\n";
}

// The real program path: the dispatcher, the keyring, the shared client, a loopback
// chat-completions server, the SQLite store and the shell's event channel.
class AiCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = open_store(data.path() / "dravik.db");
    ASSERT_TRUE(store.ok()) << store.error().message();
    Settings settings = default_settings();
    settings.provider = "openai";
    settings.openai_fast_model = "gpt-fast";
    settings.openai_base_url = server.base_url() + "/v1";
    state = std::make_shared<AppState>(data.path(), HttpClient::create().release_value(),
                                       std::shared_ptr<Store>(store.release_value()), settings,
                                       nullptr);
  }

  // Returns false whenever the keyring is missing, so the caller skips; with
  // DRAVIK_REQUIRE_SERVICES=1 the failure added here still makes the test fail.
  bool require_keyring() {
    if (keyring_running()) return true;
    const char* required = std::getenv("DRAVIK_REQUIRE_SERVICES");
    if (required && std::string(required) == "1")
      ADD_FAILURE() << "no Secret Service on the session bus";
    return false;
  }

  // Starts a call; the box receives its answer.
  void start(const char* command, Json args, testing::AnswerBox& box) {
    auto message = testing::make_call(command, std::move(args), box);
    // The assertion leaves only this helper, so after a refused invoke the test goes on and finds
    // no answer in the box.
    ASSERT_TRUE(dispatcher.invoke(message));
  }
  testing::Answer call(const char* command, Json args) {
    testing::AnswerBox box;
    start(command, std::move(args), box);
    return box.wait().value_or(testing::Answer{false, "no answer", 0});
  }
  std::vector<std::string> deltas() {
    std::vector<std::string> out;
    for (const auto& event : shell.events())
      if (event.name == "ai:delta") out.push_back(event.payload_json);
    return out;
  }
  // The innermost braces make one object inside a one-element array: messages becomes
  // [{"role":"user","content":"Hi"}].
  static Json request(const char* id) {
    return {{"request",
             {{"request_id", id},
              {"tier", "fast"},
              {"messages", {{{"role", "user"}, {"content", "Hi"}}}}}}};
  }

  // Declared first, so the lock is taken before the other members exist and released after they
  // are gone.
  testing::KeyringLock lock;
  testing::TempDir data;
  LoopbackServer server;
  testing::RecordingShell shell;
  std::shared_ptr<AppState> state;
  // Reads the member through this because SetUp fills state after the dispatcher is built; copying
  // the pointer here would capture null.
  Dispatcher dispatcher{shell, build_command_table(), [this] { return state; }};
};

TEST_F(AiCommands, StreamsDeltasRepliesAndRecordsUsage) {
  if (!require_keyring()) GTEST_SKIP() << "no Secret Service on the session bus";
  ASSERT_TRUE(set_api_key("openai", "sk-loop-key").ok());
  // Usage and the stop reason arrive in a last event with an empty delta, which must add no text
  // and send no delta event.
  server.push(LoopbackServer::chunked(
      200, {"Content-Type: text/event-stream"},
      {chunk("Hel"), chunk("lo"),
       "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}],"
       "\"usage\":{\"prompt_tokens\":4,\"completion_tokens\":2}}\n\ndata: [DONE]\n\n"},
      10ms));
  auto answer = call("ai_stream", request("r-1"));
  EXPECT_TRUE(answer.ok) << answer.text;
  // The model is the one named in the stream, gpt-loop, not the configured gpt-fast.
  EXPECT_EQ(
      answer.text,
      R"({"text":"Hello","model":"gpt-loop","input_tokens":4,"output_tokens":2,"stop_reason":"stop"})");
  EXPECT_EQ(deltas(), (std::vector<std::string>{R"({"request_id":"r-1","text":"Hel"})",
                                                R"({"request_id":"r-1","text":"lo"})"}));
  auto usage = summarize_usage(*state->db);
  ASSERT_TRUE(usage.ok());
  ASSERT_EQ(usage.value().all_time.size(), 1u);
  EXPECT_EQ(usage.value().all_time[0].model, "gpt-loop");
  EXPECT_EQ(usage.value().all_time[0].input_tokens, 4);
  // A finished request leaves no entry in the map.
  EXPECT_EQ(state->ai_requests.copy().size(), 0u);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("\r\nauthorization: Bearer sk-loop-key\r\n"), std::string::npos);
  // The key lives outside the temporary folder, so it has to be removed explicitly.
  ASSERT_TRUE(delete_api_key("openai").ok());
}

TEST_F(AiCommands, CancelEndsARunningStream) {
  if (!require_keyring()) GTEST_SKIP() << "no Secret Service on the session bus";
  ASSERT_TRUE(set_api_key("openai", "sk-loop-key").ok());
  server.push(
      LoopbackServer::chunked(200, {}, {chunk("one"), chunk("two"), chunk("three")}, 400ms));
  testing::AnswerBox box;
  start("ai_stream", request("r-2"), box);
  // Waits up to about 3 s (300 polls of 10 ms) for the first delta; the 400 ms gap between chunks
  // leaves time to cancel before the second.
  for (int i = 0; i < 300 && deltas().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(deltas().size(), 1u);
  EXPECT_EQ(state->ai_requests.copy().count("r-2"), 1u);
  auto cancelled = call("ai_cancel", {{"requestId", "r-2"}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "null");
  auto answer = box.wait(5s);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text, "Cancelled.");
  // A second chunk may already be on its way when the cancel lands, but the third must not come
  // through.
  EXPECT_LE(deltas().size(), 2u);
  EXPECT_TRUE(summarize_usage(*state->db).value().all_time.empty())
      << "no usage row for a failed request";
  ASSERT_TRUE(delete_api_key("openai").ok());
}

TEST_F(AiCommands, ArgumentsAndUnknownIds) {
  struct Case {
    const char* command;
    Json args;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"ai_cancel", {{"requestId", "nobody"}}, true, "null"},
      {"ai_cancel",
       {{"requestId", 5}},
       false,
       "invalid args `requestId` for command `ai_cancel`: invalid type: integer `5`, expected a "
       "string"},
      {"ai_stream", Json::object(), false,
       "invalid args `request` for command `ai_stream`: command ai_stream missing required key "
       "request"},
      {"ai_stream",
       {{"request", {{"request_id", "r"}}}},
       false,
       "invalid args `request` for command `ai_stream`: missing field `tier`"},
      {"ai_stream",
       {{"request", {{"request_id", "r"}, {"tier", "f"}, {"messages", {}}, {"max_tokens", -1}}}},
       false,
       "invalid args `request` for command `ai_stream`: invalid value: integer `-1`, expected u32"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.command;
    EXPECT_EQ(answer.text, c.text);
  }
  // The calls above are refused or answered without a single request going out.
  EXPECT_TRUE(server.requests().empty());

  // A registered request's flag is set and its entry stays for the request to remove.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  state->ai_requests.with([&](auto& requests) { requests["live"] = flag; });
  EXPECT_EQ(call("ai_cancel", {{"requestId", "live"}}).text, "null");
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(state->ai_requests.copy().count("live"), 1u);
}

}  // namespace
}  // namespace dravik
