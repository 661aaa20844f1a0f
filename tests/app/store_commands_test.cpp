/*
 * Drives the store's commands against a real database file and compares the exact reply text, then
 * looks into the store for what changed. The fixture registers the command group in a table, moves
 * the store into an AppState and calls the table entries directly, without a Dispatcher. Tests
 * seed and inspect data through db(), the same store the commands use. Where a failure or a lock
 * is needed, a second raw connection to the same file provides it. Times are exact because the
 * tests that compare them set the clock first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "app/invoke.h"
#include "storage/doc_store.h"
#include "storage/segment_store.h"
#include "storage/store.h"
#include "storage/store_fixture.h"
#include "storage/usage_store.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"

namespace dravik {
namespace {

using testing::Reply;

// Status and text form one value, so a single EXPECT_EQ checks both.
Reply ok(std::string text) { return {true, std::move(text)}; }
Reply error(std::string text) { return {false, std::move(text)}; }

// The store's command group on a real file, called the way the dispatcher calls it.
class StorageCommands : public test::StorageTest {
 protected:
  // The base SetUp has to run first, since it provides m_store. The store is then moved into the
  // state and m_store is left empty, so tests must go through db() from here on.
  void SetUp() override {
    StorageTest::SetUp();
    register_store_commands(m_table);
    m_state = std::make_shared<AppState>(
        m_dir.path(), nullptr, std::shared_ptr<Store>(std::move(m_store)), Settings{}, nullptr);
  }

  // Finds the command, calls its immediate handler and waits for the reply. The payload is a
  // variant so that a test can also send raw bytes. Failures are recorded with ADD_FAILURE,
  // because the ASSERT macros return void and cannot be used in a function with a result; the
  // empty Reply lets the test carry on.
  Reply call_with(const std::string& command, std::variant<Json, Bytes> payload) {
    const CommandTable::Entry* entry = m_table.find(command);
    if (entry == nullptr || entry->kind != CommandKind::Immediate) {
      ADD_FAILURE() << command << " is not an immediate command of the group";
      return {};
    }
    testing::AnswerBox box;
    InvokeMessage message = testing::make_call(command, Json::object(), box);
    message.payload = std::move(payload);
    entry->immediate(m_shell, *m_state, message);
    // The handler may return before the answer exists, so it is waited for; an empty optional
    // means that none came.
    std::optional<testing::Answer> answer = box.wait();
    if (!answer) {
      ADD_FAILURE() << command << " did not answer";
      return {};
    }
    EXPECT_EQ(answer->count, 1) << command << " must answer exactly once";
    return {answer->ok, answer->text};
  }
  // Arguments that do not parse are a mistake in the test itself: the failure is recorded and an
  // empty object is sent in their place.
  Reply call(const std::string& command, const std::string& args_json) {
    auto args = read_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    return call_with(command, args.ok() ? args.release_value() : Json::object());
  }
  Store& db() { return *m_state->db; }

  CommandTable m_table;
  testing::RecordingShell m_shell;
  std::shared_ptr<AppState> m_state;
};

TEST_F(StorageCommands, DocumentsRoundTripInTheirReplyForm) {
  set_now(1000);
  // The data was sent with "title" before "a" but comes back with its object keys sorted. The
  // order inside the array, [2,1], is kept.
  const std::string stored =
      R"({"id":"m1","collection":"meetings","data":{"a":[2,1],"title":"Plan"},"created_at":1000,"updated_at":1000})";
  EXPECT_EQ(
      call("doc_put", R"({"collection":"meetings","id":"m1","data":{"title":"Plan","a":[2,1]}})"),
      ok(stored));
  EXPECT_EQ(call("doc_get", R"({"collection":"meetings","id":"m1"})"), ok(stored));
  // A document that does not exist is a successful "null", not an error.
  EXPECT_EQ(call("doc_get", R"({"collection":"meetings","id":"m2"})"), ok("null"));
  EXPECT_EQ(call("doc_list", R"({"collection":"meetings"})"), ok("[" + stored + "]"));
  // The search ignores case: "PLAN" finds "Plan". The "%" below is taken literally and finds
  // nothing, whereas as an SQL wildcard it would match the document.
  EXPECT_EQ(call("doc_search", R"({"collection":"meetings","query":"PLAN"})"),
            ok("[" + stored + "]"));
  EXPECT_EQ(call("doc_search", R"({"collection":"meetings","query":"%"})"), ok("[]"));
  // A null value is valid data and is stored; leaving the key out is an error, as the argument
  // cases show.
  EXPECT_EQ(
      call("doc_put", R"({"collection":"notes","id":"n","data":null})"),
      ok(R"({"id":"n","collection":"notes","data":null,"created_at":1000,"updated_at":1000})"));
  EXPECT_EQ(call("doc_delete", R"({"collection":"meetings","id":"m1"})"), ok("null"));
  // Deleting again answers the same, so a repeated call does no harm.
  EXPECT_EQ(call("doc_delete", R"({"collection":"meetings","id":"m1"})"), ok("null"));
  EXPECT_EQ(call("doc_list", R"({"collection":"meetings"})"), ok("[]"));
}

TEST_F(StorageCommands, SegmentsListSearchAndBookmark) {
  auto id = insert_segment(db(), "s1", "You", "Budget 50% up", 10, 20).value();
  // Left open just before the bookmark value, so that the same text can be finished with "false"
  // or "true". The row id is assigned by the store and has to be filled in.
  const std::string line =
      R"({"id":)" + std::to_string(id) +
      R"(,"session_id":"s1","speaker":"You","text":"Budget 50% up","start_ms":10,"end_ms":20,"bookmarked":)";
  // The unknown key "extra" is ignored.
  EXPECT_EQ(call("seg_list", R"({"sessionId":"s1","extra":1})"), ok("[" + line + "false}]"));
  EXPECT_EQ(call("seg_bookmark", R"({"id":)" + std::to_string(id) + R"(,"on":true})"), ok("null"));
  EXPECT_EQ(call("seg_search", R"({"query":"50%"})"), ok("[" + line + "true}]"));
  // As an SQL pattern "5_" would match the "50" in the text. The empty result shows that the
  // underscore is literal, in the folded search below as well.
  EXPECT_EQ(call("seg_search", R"({"query":"5_"})"), ok("[]"));
  EXPECT_EQ(call("seg_search_folded", R"({"query":"BUDGET 50%"})"), ok("[" + line + "true}]"));
  EXPECT_EQ(call("seg_search_folded", R"({"query":"5_"})"), ok("[]"));
  // Bookmarking an id that has no line is not an error.
  EXPECT_EQ(call("seg_bookmark", R"({"id":999,"on":false})"), ok("null"));
}

TEST_F(StorageCommands, ArgumentErrorsAnswerTheFirstBadKeyAndChangeNothing) {
  // This line is real so that the bad bookmark call for it would leave a visible trace if it were
  // carried out.
  auto id = insert_segment(db(), "s1", "You", "kept", 0, 1).value();
  struct Case {
    std::string command;
    std::string args;
    std::string error;
  };
  // Keys are checked in a fixed order: {"data":1} lacks both "collection" and "id", and
  // "collection" is named. Values are not converted, so neither 1 for a boolean nor "1" for an id
  // passes. 9223372036854775808 is one more than the largest signed 64-bit integer. Messages are
  // counted from 1, so the second entry is "message 2".
  const std::vector<Case> cases = {
      {"doc_put", R"({"data":1})",
       "invalid args `collection` for command `doc_put`: command doc_put missing required key "
       "collection"},
      {"doc_put", R"({"collection":"c","id":"i"})",
       "invalid args `data` for command `doc_put`: command doc_put missing required key data"},
      {"doc_get", R"({"collection":"c","id":5})",
       "invalid args `id` for command `doc_get`: invalid type: integer `5`, expected a string"},
      {"doc_search", R"({"collection":"c","query":null})",
       "invalid args `query` for command `doc_search`: invalid type: null, expected a string"},
      {"seg_list", "[]",
       "invalid args `sessionId` for command `seg_list`: command seg_list missing required key "
       "sessionId"},
      {"seg_bookmark", R"({"id":)" + std::to_string(id) + R"(,"on":1})",
       "invalid args `on` for command `seg_bookmark`: invalid type: integer `1`, expected a "
       "boolean"},
      {"seg_bookmark", R"({"id":9223372036854775808,"on":true})",
       "invalid args `id` for command `seg_bookmark`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"seg_bookmark", R"({"id":"1","on":true})",
       "invalid args `id` for command `seg_bookmark`: invalid type: string \"1\", expected i64"},
      {"meeting_delete", R"({"id":["s1"]})",
       "invalid args `id` for command `meeting_delete`: invalid type: sequence, expected a string"},
      {"conversation_append", R"({"id":"","title":"t","messages":[{"role":"user","content":"q"}]})",
       "invalid args `id` for command `conversation_append`: invalid value: an empty id"},
      {"conversation_append", R"({"id":"c","messages":[{"role":"user","content":"q"}]})",
       "invalid args `title` for command `conversation_append`: command conversation_append "
       "missing required key title"},
      {"conversation_append", R"({"id":"c","title":"t","messages":[]})",
       "invalid args `messages` for command `conversation_append`: invalid length 0, expected at "
       "least one message"},
      {"conversation_append",
       R"({"id":"c","title":"t","messages":[{"role":"user","content":"q"},{"role":"tool","content":"x"}]})",
       "invalid args `messages` for command `conversation_append`: message 2: `role` must be "
       "\"user\" or \"assistant\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.command, c.args), error(c.error)) << c.command << " " << c.args;
  // Raw bytes have no keys, so the first required key is named together with the kind of payload.
  EXPECT_EQ(call_with("doc_list", Bytes{1, 2, 3}),
            error("invalid args `collection` for command `doc_list`: command doc_list expected a "
                  "value for key "
                  "collection but the IPC call used a bytes payload"));
  // The errors must come before a write: the line is not bookmarked, and neither collection has
  // gained a document.
  EXPECT_FALSE(list_segments(db(), "s1").value()[0].bookmarked);
  EXPECT_TRUE(list_docs(db(), "c").value().empty());
  EXPECT_TRUE(list_docs(db(), "conversations").value().empty());
}

TEST_F(StorageCommands, ConversationAppendJoinsTheStoredRecordAndAnswersIt) {
  set_now(1000);
  ASSERT_TRUE(put_doc(db(), "conversations", "c",
                      read_json(R"({"title":"old","messages":[{"role":"user","content":"old"}]})").value())
                  .ok());
  set_now(2000);
  // The record exists, so its messages come first, and its title "old" wins over the "new" in the
  // call. created_at stays at 1000 while updated_at moves to 2000.
  EXPECT_EQ(call("conversation_append",
                 R"({"id":"c","title":"new","messages":[{"role":"assistant","content":"a","model":"m"}]})"),
            ok(R"({"id":"c","collection":"conversations","data":{"messages":[{"content":"old","role":"user"},)"
               R"({"content":"a","model":"m","role":"assistant"}],"title":"old"},"created_at":1000,"updated_at":2000})"));
  // With no record under this id one is created; now the title of the call is used and both times
  // are 2000.
  EXPECT_EQ(call("conversation_append", R"({"id":"gone","title":"q","messages":[{"role":"user","content":"q"}]})"),
            ok(R"({"id":"gone","collection":"conversations","data":{"messages":[{"content":"q","role":"user"}],)"
               R"("title":"q"},"created_at":2000,"updated_at":2000})"));
}

TEST_F(StorageCommands, MeetingDeleteRemovesTheLinesThenTheDocument) {
  ASSERT_TRUE(put_doc(db(), "meetings", "m1", Json::object()).ok());
  // Same id in another collection: the delete must leave this one alone.
  ASSERT_TRUE(put_doc(db(), "notes", "m1", Json::object()).ok());
  ASSERT_TRUE(insert_segment(db(), "m1", "You", "gone", 0, 1).ok());
  ASSERT_TRUE(insert_segment(db(), "m2", "You", "kept", 0, 1).ok());
  ASSERT_TRUE(insert_segment(db(), "orphan", "You", "no document", 0, 1).ok());

  EXPECT_EQ(call("meeting_delete", R"({"id":"m1"})"), ok("null"));
  EXPECT_TRUE(list_segments(db(), "m1").value().empty());
  EXPECT_FALSE(get_doc(db(), "meetings", "m1").value().has_value());
  EXPECT_TRUE(get_doc(db(), "notes", "m1").value().has_value());
  EXPECT_EQ(list_segments(db(), "m2").value().size(), 1u);

  // Lines without a meeting document are removed too, and an id with neither still answers "null".
  EXPECT_EQ(call("meeting_delete", R"({"id":"orphan"})"), ok("null"));
  EXPECT_TRUE(list_segments(db(), "orphan").value().empty());
  EXPECT_EQ(call("meeting_delete", R"({"id":"never"})"), ok("null"));
}

TEST_F(StorageCommands, StoreFailuresReachTheCallerUnchanged) {
  ASSERT_TRUE(put_doc(db(), "meetings", "m1", Json::object()).ok());
  ASSERT_TRUE(insert_segment(db(), "m1", "You", "line", 0, 1).ok());
  // A second connection plants triggers that make a chosen delete fail with a known text, which
  // the reply must carry word for word.
  test::RawDb raw(db_path());
  raw.exec(
      "CREATE TRIGGER keep_lines BEFORE DELETE ON segments BEGIN SELECT RAISE(ABORT, 'lines are "
      "locked'); END;");
  // The lines cannot go, so the document stays too.
  EXPECT_EQ(call("meeting_delete", R"({"id":"m1"})"), error("lines are locked"));
  EXPECT_TRUE(get_doc(db(), "meetings", "m1").value().has_value());

  // The first trigger has to go, or the lines would still block the command before it reached the
  // document.
  raw.exec(
      "DROP TRIGGER keep_lines;"
      "CREATE TRIGGER keep_docs BEFORE DELETE ON docs BEGIN SELECT RAISE(ABORT, 'documents are "
      "locked'); END;");
  // Separate statements: the lines are already gone when the document's delete fails.
  EXPECT_EQ(call("meeting_delete", R"({"id":"m1"})"), error("documents are locked"));
  EXPECT_TRUE(list_segments(db(), "m1").value().empty());
  // The trigger on docs is still in place, so wiping fails with the same text.
  EXPECT_EQ(call("wipe_all_data", "{}"), error("documents are locked"));

  raw.exec("DROP TABLE usage");
  EXPECT_EQ(call("usage_summary", "{}"), error("no such table: usage"));
}

TEST_F(StorageCommands, UsageSummaryAndWipe) {
  // The usage is recorded at this very time, so it falls within the last 30 days and both lists
  // hold the same row.
  set_now(5'000'000'000'000);
  ASSERT_TRUE(record_usage(db(), "claude", 10, 20, "chat").ok());
  const std::string rows =
      R"([{"model":"claude","requests":1,"input_tokens":10,"output_tokens":20}])";
  EXPECT_EQ(call("usage_summary", "{}"),
            ok(R"({"all_time":)" + rows + R"(,"last_30_days":)" + rows + "}"));
  ASSERT_TRUE(put_doc(db(), "notes", "n", Json(1)).ok());
  ASSERT_TRUE(insert_segment(db(), "s", "You", "x", 0, 1).ok());

  EXPECT_EQ(call("wipe_all_data", "{}"), ok("null"));
  EXPECT_EQ(call("usage_summary", "{}"), ok(R"({"all_time":[],"last_30_days":[]})"));
  EXPECT_EQ(call("doc_list", R"({"collection":"notes"})"), ok("[]"));
  EXPECT_EQ(call("seg_search", R"({"query":""})"), ok("[]"));
}

// Another program holds the database: the calls hand over at once and are answered in the order
// they came, with the stored values, as soon as the database is free again.
TEST_F(StorageCommands, AHeldDatabaseNeverHoldsUpTheCallerAndKeepsTheOrder) {
  test::RawDb raw(db_path());
  // An exclusive transaction on the second connection keeps the store from reading or writing
  // until the COMMIT below.
  raw.exec("BEGIN EXCLUSIVE");
  std::vector<std::pair<std::string, std::string>> calls = {
      {"doc_put", R"({"collection":"notes","id":"n","data":"first"})"},
      {"doc_put", R"({"collection":"notes","id":"n","data":"second"})"},
      {"doc_get", R"({"collection":"notes","id":"n"})"},
  };
  // One box per call, because three answers are outstanding at once.
  std::vector<testing::AnswerBox> boxes(calls.size());
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The handler is called directly, as call() would wait for an answer that cannot come yet. The
    // message is gone at the end of each round, long before its answer, so the command must have
    // taken what it needs by then.
    InvokeMessage message =
        testing::make_call(calls[i].first, read_json(calls[i].second).value(), boxes[i]);
    m_table.find(calls[i].first)->immediate(m_shell, *m_state, message);
  }
  // Generous: the statement itself waits up to 5 s for the lock.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // get() looks without waiting; a count of 0 means no answer so far.
  EXPECT_EQ(boxes[0].get().count, 0) << "answered while the database is held";
  raw.exec("COMMIT");
  std::vector<std::string> answers;
  for (auto& box : boxes) {
    auto answer = box.wait();
    ASSERT_TRUE(answer && answer->ok);
    answers.push_back(read_json(answer->text).value()["data"].get<std::string>());
  }
  // The puts answer with their own values and the get sees the later one. Had the get overtaken
  // the second put, the last entry would not be "second".
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "second"}));
}

}  // namespace
}  // namespace dravik
