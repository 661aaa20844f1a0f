#include <utility>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "core/serial_worker.h"
#include "storage/conversation_store.h"
#include "storage/doc_store.h"
#include "storage/segment_store.h"
#include "storage/store.h"
#include "storage/store_json.h"
#include "storage/usage_store.h"

namespace dravik {
namespace {

// The meeting documents' collection; a meeting's id is also the session id of its lines.
constexpr std::string_view kMeetingsCollection = "meetings";

// Answers with the reply's JSON text, or with the argument error or the store's text unchanged.
void answer(InvokeMessage& message, Result<std::string> reply) {
  // The text is moved out of the result, so reply must not be read after this.
  if (reply.ok()) return reply_value(message, reply.release_value());
  reply_error(message, reply.error().message());
}

// Gives commands without a result the same shape as the others: success becomes the JSON text
// null, and an error passes through for answer to send.
Result<std::string> null_reply(Result<void> done) {
  TRY(std::move(done));
  return std::string("null");
}

// TRY returns from the function around it, so the steps sit in a lambda that is called at once: an
// early return leaves only the lambda, and its error still reaches answer. Arguments are read in
// order, so with both collection and id missing the reply speaks of collection, and nothing is
// written.
void doc_put(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string collection = TRY(read_text_arg(message, "collection"));
    std::string id = TRY(read_text_arg(message, "id"));
    Json data = TRY(read_json_arg(message, "data"));
    return doc_json(TRY(put_doc(*state.db, collection, id, data)));
  }());
}

void doc_get(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string collection = TRY(read_text_arg(message, "collection"));
    std::string id = TRY(read_text_arg(message, "id"));
    return doc_json(TRY(get_doc(*state.db, collection, id)));
  }());
}

// The merge of a chat panel's new messages into its stored conversation is one step here, so two
// windows writing the same conversation at once both keep their exchanges.
void conversation_append(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string id = TRY(read_text_arg(message, "id"));
    if (id.empty()) return Error(arg_error("id", message.command, "invalid value: an empty id"));
    std::string title = TRY(read_text_arg(message, "title"));
    Json messages = TRY(read_record_arg(message, "messages", conversation_messages_from_value));
    return doc_json(TRY(append_conversation(*state.db, id, title, messages)));
  }());
}

// Only the collection is read, so the command offers no paging or filter of its own.
void doc_list(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string collection = TRY(read_text_arg(message, "collection"));
    return docs_json(TRY(list_docs(*state.db, collection)));
  }());
}

// The search stays within one collection; an error in either argument is answered before the store
// is queried.
void doc_search(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string collection = TRY(read_text_arg(message, "collection"));
    std::string query = TRY(read_text_arg(message, "query"));
    return docs_json(TRY(search_docs(*state.db, collection, query)));
  }());
}

// Success carries no document back, just null.
void doc_delete(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string collection = TRY(read_text_arg(message, "collection"));
    std::string id = TRY(read_text_arg(message, "id"));
    return null_reply(delete_doc(*state.db, collection, id));
  }());
}

// The argument is spelled sessionId, and callers must match that. For a meeting's lines it takes
// the meeting document's id.
void seg_list(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string session_id = TRY(read_text_arg(message, "sessionId"));
    return segments_json(TRY(list_segments(*state.db, session_id)));
  }());
}

// No session id is passed, so the command does not narrow the search to one meeting.
void seg_search(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string query = TRY(read_text_arg(message, "query"));
    return segments_json(TRY(search_segments(*state.db, query)));
  }());
}

void seg_search_folded(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string query = TRY(read_text_arg(message, "query"));
    return segments_json(TRY(search_segments_folded(*state.db, query)));
  }());
}

// Segment ids are 64-bit integers, unlike the text ids of documents. The wanted state is passed
// explicitly, so repeating a call asks for the same state and does not flip it.
void seg_bookmark(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::int64_t id = TRY(read_i64_arg(message, "id"));
    bool on = TRY(read_bool_arg(message, "on"));
    return null_reply(set_bookmark(*state.db, id, on));
  }());
}

// Two separate statements: when the document's delete fails, the lines are already gone.
void meeting_delete(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    std::string id = TRY(read_text_arg(message, "id"));
    // The lines go first: if this fails, TRY leaves before the document is touched, and the
    // meeting keeps its entry.
    TRY(delete_session_segments(*state.db, id));
    return null_reply(delete_doc(*state.db, kMeetingsCollection, id));
  }());
}

void usage_summary(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, [&]() -> Result<std::string> {
    return usage_summary_json(TRY(summarize_usage(*state.db)));
  }());
}

// There are no arguments to read and so no early return to contain, which is why this handler
// needs no lambda.
void wipe_all_data(Shell&, AppState& state, InvokeMessage& message) {
  answer(message, null_reply(wipe_store(*state.db)));
}

using StoreCommand = void (*)(Shell&, AppState&, InvokeMessage&);

// The command runs on the state's store worker, after every store command that came before it,
// and answers from there; the main thread only hands the message over.
ImmediateCommand on_store_worker(StoreCommand command) {
  return [command](Shell& shell, AppState& state, InvokeMessage& message) {
    message.reply.answer_on_drop("Command " + message.command + " failed");
    auto owned = std::make_shared<InvokeMessage>(std::move(message));
    state.store_work.post([command, &shell, &state, owned] { command(shell, state, *owned); });
  };
}

constexpr std::pair<const char*, StoreCommand> kStoreCommands[] = {
    {"doc_put", doc_put},
    {"doc_get", doc_get},
    {"doc_list", doc_list},
    {"doc_search", doc_search},
    {"doc_delete", doc_delete},
    {"conversation_append", conversation_append},
    {"seg_list", seg_list},
    {"seg_search", seg_search},
    {"seg_search_folded", seg_search_folded},
    {"seg_bookmark", seg_bookmark},
    {"meeting_delete", meeting_delete},
    {"usage_summary", usage_summary},
    {"wipe_all_data", wipe_all_data},
};

}  // namespace

void register_store_commands(CommandTable& table) {
  for (const auto& [name, command] : kStoreCommands)
    table.add_immediate(name, on_store_worker(command));
}

}  // namespace dravik
