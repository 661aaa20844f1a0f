#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "app/invoke.h"
#include "core/json.h"

namespace dravik::testing {

// What a call was answered with, and how often.
struct Answer {
  bool ok = false;
  std::string text;
  int count = 0;
};

// An answer as compared in expectations: the outcome and the text, not how often it came.
struct Reply {
  bool ok = false;
  std::string text;
  bool operator==(const Reply&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  return out << (reply.ok ? "ok " : "error ") << reply.text;
}

// Collects the answer of one call; wait() blocks until it arrives (for asynchronous commands).
class AnswerBox {
 public:
  ReplyChannel channel() {
    return ReplyChannel([state = m_state](bool ok, std::string text) {
      std::lock_guard lock(state->mutex);
      state->answer.ok = ok;
      state->answer.text = std::move(text);
      ++state->answer.count;
      state->arrived.notify_all();
    });
  }
  Answer get() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->answer;
  }
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(m_state->mutex);
    if (!m_state->arrived.wait_for(lock, timeout, [&] { return m_state->answer.count > 0; })) return std::nullopt;
    return m_state->answer;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    Answer answer;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

inline InvokeMessage make_call(std::string command, Json args, AnswerBox& box, std::string window = "main") {
  InvokeMessage message;
  message.window = std::move(window);
  message.command = std::move(command);
  message.payload = std::move(args);
  message.reply = box.channel();
  return message;
}

}  // namespace dravik::testing
