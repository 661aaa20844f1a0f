#include "storage/conversation_store.h"

#include <string>

namespace dravik {
namespace {

std::string at_message(std::size_t index, std::string_view what) {
  return "message " + std::to_string(index + 1) + ": " + std::string(what);
}

bool is_question(const Json& message) {
  if (!message.is_object()) return false;
  auto role = message.find("role");
  auto content = message.find("content");
  return role != message.end() && *role == "user" && content != message.end() &&
         content->is_string();
}

}  // namespace

Result<Json> conversation_messages_from_value(const Json& value) {
  if (!value.is_array()) {
    return Error("invalid type: " + describe_json_value(value) + ", expected a list of messages");
  }
  if (value.empty()) return Error("invalid length 0, expected at least one message");
  for (std::size_t i = 0; i < value.size(); ++i) {
    const Json& message = value[i];
    if (!message.is_object()) {
      return Error(at_message(i, "invalid type: " + describe_json_value(message) +
                                     ", expected an object with role and content"));
    }
    auto role = message.find("role");
    if (role == message.end() || !(*role == "user" || *role == "assistant")) {
      return Error(at_message(i, "`role` must be \"user\" or \"assistant\""));
    }
    auto content = message.find("content");
    if (content == message.end() || !content->is_string()) {
      return Error(at_message(i, "`content` must be a string"));
    }
  }
  return value;
}

Result<Doc> append_conversation(Store& store, std::string_view id, std::string_view title,
                                const Json& messages) {
  return update_doc(store, kConversationsCollection, id,
                    [&](std::optional<Json> data) -> Result<Json> {
                      Json record = data && data->is_object() ? std::move(*data) : Json::object();
                      Json& stored = record["messages"];
                      if (!stored.is_array()) stored = Json::array();
                      bool asked = false;
                      for (const Json& message : stored) asked = asked || is_question(message);
                      if (!asked) record["title"] = std::string(title);
                      stored.insert(stored.end(), messages.begin(), messages.end());
                      return record;
                    });
}

}  // namespace dravik
