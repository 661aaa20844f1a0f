/*
 * Adapts the dispatcher to the shell's callback form. The reply sink is copied before the call's
 * fields are moved away, so a declined command can still be answered.
 */
#include "app/command_handler.h"

namespace dravik {

CommandHandler make_command_handler(std::shared_ptr<Dispatcher> dispatcher) {
  return [dispatcher](Shell&, Invocation call) {
    ReplySink sink = call.reply;
    InvokeMessage message;
    message.window = std::move(call.window_label);
    message.command = std::move(call.command);
    message.payload = std::move(call.args);
    message.reply = ReplyChannel(std::move(call.reply));
    if (!dispatcher->invoke(message) && sink) sink(false, command_not_found_text(message.command));
  };
}

}  // namespace dravik
