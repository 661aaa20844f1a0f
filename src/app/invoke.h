#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"

namespace dravik {

using Bytes = std::vector<std::uint8_t>;

// Answers one call exactly once; later answers are ignored. Movable, not copyable.
class ReplyChannel {
 public:
  // ok: `text` is the result's JSON text. Failed: `text` is the error sentence, which the
  // transport sends to the page as one JSON string.
  using Sink = std::function<void(bool ok, std::string text)>;
  explicit ReplyChannel(Sink sink) : m_sink(std::move(sink)) {}
  ReplyChannel(ReplyChannel&& other) noexcept;
  ReplyChannel& operator=(ReplyChannel&& other) noexcept;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel();

  bool answered() const { return m_answered; }
  void send(bool ok, std::string text);

  // Makes a channel dropped unanswered (a task that ended by an exception) answer this error,
  // so the page is never left waiting.
  void answer_on_drop(std::string error_text) { m_drop_text = std::move(error_text); }

 private:
  void drop();
  Sink m_sink;
  bool m_answered = false;
  std::string m_drop_text;
};

// One call from a page: the calling window's label, the command name, the arguments (a JSON
// value, or raw bytes which the interface never sends) and the reply channel. The handler owns
// it until it has answered.
struct InvokeMessage {
  std::string window;
  std::string command;
  std::variant<Json, Bytes> payload = Json::object();
  ReplyChannel reply{nullptr};
};

// Answers with a result's JSON text (compact), or with an error sentence.
void reply_value(InvokeMessage& message, std::string json_text);
void reply_error(InvokeMessage& message, std::string_view error_text);

}  // namespace dravik
