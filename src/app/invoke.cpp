/*
 * Implements the reply channel's single answer: send() lets the first one through, and a channel
 * destroyed or overwritten while still unanswered sends its drop text, if it has one.
 */
#include "app/invoke.h"

#include <utility>

namespace dravik {

ReplyChannel::ReplyChannel(ReplyChannel&& other) noexcept
    : m_sink(std::move(other.m_sink)),
      m_answered(std::exchange(other.m_answered, true)),
      m_drop_text(std::move(other.m_drop_text)) {}

ReplyChannel& ReplyChannel::operator=(ReplyChannel&& other) noexcept {
  if (this != &other) {
    // Settles the call held so far, whose sink is about to be overwritten.
    drop();
    m_sink = std::move(other.m_sink);
    m_answered = std::exchange(other.m_answered, true);
    m_drop_text = std::move(other.m_drop_text);
  }
  return *this;
}

ReplyChannel::~ReplyChannel() { drop(); }

void ReplyChannel::drop() {
  if (m_answered || m_drop_text.empty()) return;
  try {
    send(false, std::move(m_drop_text));
  } catch (...) {
    // Runs in destructors: a failing transport must not end the process.
  }
}

void ReplyChannel::send(bool ok, std::string text) {
  if (m_answered) return;
  // Set before the sink runs, so a sink that throws or calls back cannot cause a second answer.
  m_answered = true;
  if (m_sink) m_sink(ok, std::move(text));
}

void reply_value(InvokeMessage& message, std::string json_text) { message.reply.send(true, std::move(json_text)); }

void reply_error(InvokeMessage& message, std::string_view error_text) {
  message.reply.send(false, std::string(error_text));
}

}  // namespace dravik
