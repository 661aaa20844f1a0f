// Time from the moment the loopback server writes the last event of a stream to the moment its
// piece is emitted as "ai:delta", against `curl -N` receiving the same stream from the same
// server. Manual time: each iteration reports that one latency.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ai/stream_answer.h"
#include "net/loopback_server.h"

// Measures how long the last piece of a streamed answer takes to reach its reader, once through
// AnswerClient and once through a spawned curl. Both benchmarks queue the same script on a
// loopback server, note when END arrives, and subtract the server's own time for that write. The
// script and end_write depend on each other: the index used for END holds while exactly one write
// follows it. Both ends of the interval come from the steady clock in this process, so they can be
// subtracted directly.
extern char** environ;

namespace dravik {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using Clock = std::chrono::steady_clock;

std::string event(const std::string& text) {
  return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
         "\"delta\":{\"type\":\"text_delta\",\"text\":\"" +
         text + "\"}}\n\n";
}

// Forty pieces 2 ms apart, then "END"; the stream closes 30 ms later, so the END write is the
// second to last write of the connection.
LoopbackServer::Script stream_script() {
  std::vector<std::string> chunks;
  for (int i = 0; i < 40; ++i) chunks.push_back(event("piece " + std::to_string(i) + " "));
  // The end marker rides with END: an answer without it ends as cut off.
  chunks.push_back(event("END") + "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
  auto script = LoopbackServer::chunked(200, {"Content-Type: text/event-stream"}, chunks, 2ms);
  script.insert(script.end() - 1, LoopbackServer::pause(30ms));
  return script;
}

Clock::time_point end_write(LoopbackServer& server) {
  auto times = server.write_times();
  return times[times.size() - 2];
}

void BM_ai_delta(benchmark::State& state) {
  LoopbackServer server;
  auto http = HttpClient::create().release_value();  // cannot fail here
  AnswerClientOptions options;
  options.anthropic_base = server.base_url();
  AnswerClient client(http, options);
  Clock::time_point received;
  AnswerServices services;
  services.settings = [] { return default_settings(); };
  services.api_key = [](const std::string&) { return std::optional<std::string>("k"); };
  services.register_request = [](const std::string&) {
    return std::make_shared<std::atomic<bool>>(false);
  };
  services.unregister_request = [](const std::string&) {};
  // The callback writes to a local captured by reference, so `received` has to outlive the
  // services object.
  services.emit_delta = [&](const AiDelta& delta) {
    if (delta.text == "END") received = Clock::now();
  };
  for (auto _ : state) {
    server.push(stream_script());
    AiRequest request;
    request.request_id = "bench";
    request.tier = "fast";
    request.messages = Json::array();
    auto outcome = client.stream_answer(services, request);
    if (!std::holds_alternative<AiResult>(outcome)) state.SkipWithError("the stream failed");
    state.SetIterationTime(std::chrono::duration<double>(received - end_write(server)).count());
  }
}

void BM_curl_n(benchmark::State& state) {
  LoopbackServer server;
  std::string url = server.base_url() + "/v1/messages";
  for (auto _ : state) {
    server.push(stream_script());
    int out[2];
    if (::pipe(out) != 0) return state.SkipWithError("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"curl", "-sN", "--http1.1", url.c_str(), nullptr};
    pid_t pid;
    int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      return state.SkipWithError("curl could not be started");
    }
    std::string seen;
    Clock::time_point received{};
    char buffer[65536];
    // read returns 0 once no write end of the pipe is open. The parent closed its copy above, so
    // the loop ends when curl exits.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, static_cast<std::size_t>(n));
      // The whole text so far is searched because a read may split the marker. The epoch value
      // means "not seen yet", which keeps the first arrival time.
      if (received == Clock::time_point{} && seen.find("\"END\"") != std::string::npos)
        received = Clock::now();
    }
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    state.SetIterationTime(std::chrono::duration<double>(received - end_write(server)).count());
  }
}

// The count is fixed because an iteration lasts over 100 ms (about 40 gaps of 2 ms plus the 30 ms
// pause) while reporting just the latency; a count chosen from reported time would run far too
// long.
BENCHMARK(BM_ai_delta)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_curl_n)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravik

BENCHMARK_MAIN();
