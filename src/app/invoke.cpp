#include "app/invoke.h"

namespace dravik {

void ReplyChannel::send(bool ok, std::string text) {
  if (m_answered) return;
  m_answered = true;
  if (m_sink) m_sink(ok, std::move(text));
}

void reply_value(InvokeMessage& message, std::string json_text) { message.reply.send(true, std::move(json_text)); }

void reply_error(InvokeMessage& message, std::string_view error_text) {
  message.reply.send(false, std::string(error_text));
}

}  // namespace dravik
