/*
 * Runs streamed AI answers and cancels them on request. A start call has its arguments read in the
 * task, then the whole answer runs as one blocking job that reaches settings, keys, events and
 * usage rows through callbacks bound to the shell and the state. The two commands meet in
 * state.ai_requests: a registered answer has its flag there under the request id, and a cancel
 * looks the id up and sets that flag.
 */
#include "ai/stream_answer.h"
#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "app/invoke.h"
#include "app/key_store.h"
#include "core/runtime.h"
#include "shell/shell.h"
#include "storage/usage_store.h"

namespace dravik {
namespace {

// The application side of one answer. Shell and AppState outlive every command task.
AnswerServices answer_services(Shell& shell, AppState& state) {
  AnswerServices services;
  services.settings = [&state] { return state.settings.copy(); };
  services.api_key = [](const std::string& provider) { return get_api_key(provider); };
  // The map and the caller share ownership of the flag, so erasing the entry leaves the caller's
  // copy valid. Ids must differ between running answers, because a second registration under the
  // same id replaces the first flag in the map.
  services.register_request = [&state](const std::string& id) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    state.ai_requests.with([&](auto& requests) { requests[id] = flag; });
    return flag;
  };
  services.unregister_request = [&state](const std::string& id) {
    state.ai_requests.with([&](auto& requests) { requests.erase(id); });
  };
  services.emit_delta = [&shell](const AiDelta& delta) {
    (void)shell.emit("ai:delta", ai_delta_to_json(delta));
  };
  services.record_usage = [&state](const std::string& model, std::int64_t input,
                                   std::int64_t output, const std::string& purpose) {
    // A failed usage row never fails the answer.
    if (state.db) (void)record_usage(*state.db, model, input, output, purpose);
  };
  return services;
}

// The whole answer holds one blocking-pool thread, not a worker: it waits on the network for
// up to minutes and several may run at once.
Task ai_stream(Shell& shell, AppState& state, InvokeMessage message) {
  auto request = read_record_arg(message, "request", ai_request_from_value);
  if (!request.ok()) co_return reply_error(message, request.error().message());
  if (!state.web_client)
    co_return reply_error(message,
                          AiError::network("the network client is not available").message());
  // The lambda is mutable because it moves the request out of its capture, which makes it good for
  // one run only.
  auto work = [&shell, &state, r = request.release_value()]() mutable {
    AnswerServices services = answer_services(shell, state);
    return AnswerClient(state.web_client, {}).stream_answer(services, std::move(r));
  };
  auto outcome = co_await blocking(work);
  if (!outcome.ok()) co_return reply_error(message, outcome.error().message());
  // An AiError arrives as the value of a successful outcome, so both checks must pass before
  // std::get may read the AiResult.
  if (auto* error = std::get_if<AiError>(&outcome.value()))
    co_return reply_error(message, error->message());
  reply_value(message, ai_result_to_json(std::get<AiResult>(outcome.value())));
}

// Cancelling only sets the flag and leaves the entry for unregister_request to erase. An id that
// is not in the map, such as one already unregistered, also answers null.
void ai_cancel(Shell&, AppState& state, InvokeMessage& message) {
  auto id = read_text_arg(message, "requestId");
  if (!id.ok()) return reply_error(message, id.error().message());
  state.ai_requests.with([&](auto& requests) {
    if (auto it = requests.find(id.value()); it != requests.end()) it->second->store(true);
  });
  reply_value(message, "null");
}

}  // namespace

void register_ai_commands(CommandTable& table) {
  table.add_async("ai_stream", ai_stream);
  table.add_immediate("ai_cancel", ai_cancel);
}

}  // namespace dravik
