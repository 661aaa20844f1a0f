/*
 * Answers four page commands by running the key store's functions as pool jobs. Each handler owns
 * its message, reads and checks the arguments before starting its job, suspends until the job
 * ends, then replies with either the store's error sentence or a JSON text. The handlers share no
 * data and use neither the shell nor the state.
 */
#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "app/invoke.h"
#include "app/key_store.h"
#include "core/json.h"
#include "core/runtime.h"

namespace dravik {
namespace {

// The provider is checked before the keyring is touched; the keyring call runs on the blocking
// pool so the main thread never waits on D-Bus.

Task key_status(Shell&, AppState&, InvokeMessage message) {
  auto provider = read_text_arg(message, "provider");
  if (!provider.ok()) co_return reply_error(message, provider.error().message());
  if (auto known = check_ai_provider(provider.value()); !known.ok())
    co_return reply_error(message, known.error().message());
  // The job holds its own copy of the id, so the pool thread reads nothing of the message.
  auto work = [id = provider.value()] { return get_api_key(id); };
  auto stored = co_await blocking(work);
  if (!stored.ok()) co_return reply_error(message, stored.error().message());
  // A stored key of only white space counts as none and gives false; a locked keyring has already
  // left as an error above.
  reply_value(message, stored.value().has_value() ? "true" : "false");
}

Task key_hint(Shell&, AppState&, InvokeMessage message) {
  auto provider = read_text_arg(message, "provider");
  if (!provider.ok()) co_return reply_error(message, provider.error().message());
  if (auto known = check_ai_provider(provider.value()); !known.ok())
    co_return reply_error(message, known.error().message());
  auto work = [id = provider.value()] { return api_key_hint(id); };
  auto hint = co_await blocking(work);
  if (!hint.ok()) co_return reply_error(message, hint.error().message());
  if (!hint.value()) co_return reply_value(message, "null");
  std::string json;
  // The reply must be JSON text, so the hint is quoted and escaped: the characters 12"4 go out as
  // "12\"4".
  append_json_string(json, *hint.value());
  reply_value(message, std::move(json));
}

// Both arguments are read before the provider is checked, so a call with an unknown provider and
// an unreadable key gets the key's error. Trimming and the empty-key refusal are left to
// set_api_key.
Task key_set(Shell&, AppState&, InvokeMessage message) {
  auto provider = read_text_arg(message, "provider");
  if (!provider.ok()) co_return reply_error(message, provider.error().message());
  auto key = read_text_arg(message, "key");
  if (!key.ok()) co_return reply_error(message, key.error().message());
  if (auto known = check_ai_provider(provider.value()); !known.ok())
    co_return reply_error(message, known.error().message());
  auto work = [id = provider.value(), secret = key.release_value()] {
    return set_api_key(id, secret);
  };
  auto saved = co_await blocking(work);
  if (!saved.ok()) co_return reply_error(message, saved.error().message());
  reply_value(message, "null");
}

Task key_delete(Shell&, AppState&, InvokeMessage message) {
  auto provider = read_text_arg(message, "provider");
  if (!provider.ok()) co_return reply_error(message, provider.error().message());
  if (auto known = check_ai_provider(provider.value()); !known.ok())
    co_return reply_error(message, known.error().message());
  // Deleting a key that was never stored also ends in null, since delete_api_key counts it as
  // success.
  auto work = [id = provider.value()] { return delete_api_key(id); };
  auto removed = co_await blocking(work);
  if (!removed.ok()) co_return reply_error(message, removed.error().message());
  reply_value(message, "null");
}

}  // namespace

void register_key_commands(CommandTable& table) {
  table.add_async("key_status", key_status);
  table.add_async("key_hint", key_hint);
  table.add_async("key_set", key_set);
  table.add_async("key_delete", key_delete);
}

}  // namespace dravik
