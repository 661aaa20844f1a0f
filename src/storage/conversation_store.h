#pragma once

#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "storage/doc_store.h"
#include "storage/store.h"

namespace dravik {

// The chat panels' records: collection "conversations", data {"title": text, "messages": list}.
inline constexpr std::string_view kConversationsCollection = "conversations";

// Checks the messages a panel sends: a non-empty list of objects, each with the role "user" or
// "assistant" and a string content (their other members are kept as sent). Fails with the reason
// of an argument error, naming the message by its position from 1.
Result<Json> conversation_messages_from_value(const Json& value);

// Appends `messages` (checked as above) to the record's stored messages in one transaction, so
// two windows appending at once both keep theirs, and returns the record as stored. A record that
// is absent, not an object, or whose messages are not a list gets only these. The record's other
// members stay; its title too while its stored messages hold a question, else it becomes `title`.
Result<Doc> append_conversation(Store& store, std::string_view id, std::string_view title,
                                const Json& messages);

}  // namespace dravik
