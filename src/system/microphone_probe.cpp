/*
 * Asks the PulseAudio server which sources exist and which are being recorded from, then compares
 * the two answers. A private main loop is turned by hand on the calling thread: first until the
 * context is ready, then until both list queries have ended. The callbacks only fill a local query
 * record, and one deadline covers the connection and the queries together.
 */
#include "system/microphone_probe.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <memory>
#include <set>
#include <vector>

namespace dravik {
namespace {

struct MainloopDeleter {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct OperationDeleter {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

// Filled by the callbacks, which run inside pa_mainloop_iterate on this thread.
struct Query {
  bool failed = false;
  bool sources_done = false;
  bool outputs_done = false;
  std::set<std::uint32_t> monitor_sources;
  std::vector<std::uint32_t> recording_from;
};

extern "C" void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* query = static_cast<Query*>(data);
  if (eol < 0) query->failed = true;
  // A nonzero eol ends the list, by completion or by error, and carries no entry, so this must
  // return before info is read.
  if (eol != 0) {
    query->sources_done = true;
    return;
  }
  if (info->monitor_of_sink != PA_INVALID_INDEX) query->monitor_sources.insert(info->index);
}

extern "C" void on_source_output(pa_context*, const pa_source_output_info* info, int eol, void* data) {
  auto* query = static_cast<Query*>(data);
  if (eol < 0) query->failed = true;
  if (eol != 0) {
    query->outputs_done = true;
    return;
  }
  if (!info->corked) query->recording_from.push_back(info->source);
}

}  // namespace

bool microphone_in_use(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
  if (!loop) return false;
  // Declared after the loop so that it is destroyed first: the context works through the loop's
  // API and must not outlive it.
  std::unique_ptr<pa_context, ContextDeleter> context(pa_context_new(pa_mainloop_get_api(loop.get()), "Dravik"));
  if (!context) return false;
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;

  Query query;
  std::unique_ptr<pa_operation, OperationDeleter> sources, outputs;
  // Each turn waits at most until the deadline, so a silent server cannot hold the caller.
  auto turn = [&]() -> bool {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // The wait is in microseconds and is capped at one second, which also keeps it within an int.
    // With 1,500,000 left the first turn waits at most 1,000,000, and a later turn gets what
    // remains.
    if (pa_mainloop_prepare(loop.get(), static_cast<int>(std::min<long long>(left, 1000000))) < 0) return false;
    if (pa_mainloop_poll(loop.get()) < 0) return false;
    return pa_mainloop_dispatch(loop.get()) >= 0;
  };
  for (;;) {
    pa_context_state_t state = pa_context_get_state(context.get());
    if (!PA_CONTEXT_IS_GOOD(state)) return false;
    if (state == PA_CONTEXT_READY) break;
    if (!turn()) return false;
  }
  sources.reset(pa_context_get_source_info_list(context.get(), on_source, &query));
  outputs.reset(pa_context_get_source_output_info_list(context.get(), on_source_output, &query));
  if (!sources || !outputs) return false;
  while (!(query.sources_done && query.outputs_done)) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get()))) return false;
    if (!turn()) return false;
  }
  // A failed query also sets its done flag so that the loop ends; its partial list must not be
  // judged.
  if (query.failed) return false;
  // Compared only now because the two lists may finish in either order. With monitors {3} and
  // recordings from {3, 5}, source 5 gives true; recordings from {3} alone give false.
  for (std::uint32_t source : query.recording_from) {
    if (!query.monitor_sources.contains(source)) return true;
  }
  return false;
}

}  // namespace dravik
