/*
 * Exercises appending to stored conversations, rolling back failed writes and validating message
 * lists. The appends go through the store, while a separate raw SQLite connection to the same file
 * plants odd rows beforehand, blocks updates with a trigger and reads back what was committed.
 * Expected records are compared as exact text, so member order counts as well as content. The
 * validation test at the end needs no database and works on parsed values alone.
 */
#include "storage/conversation_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/store_fixture.h"

namespace dravik {
namespace {

using test::RawDb;
using test::StorageTest;

// A parse failure is recorded without stopping the test, and the caller goes on with a default
// value. Input that is meant to be malformed therefore can't pass through here.
Json json(const std::string& text) {
  auto value = read_json(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? value.release_value() : Json();
}

class StorageConversations : public StorageTest {
 protected:
  // Reads through a connection of its own, so it sees what was committed and not what the store
  // may hold in memory. The id is spliced into the SQL as it stands and must not contain a single
  // quote.
  std::string stored_text(const std::string& id) {
    return RawDb(db_path()).query(
        "SELECT data FROM docs WHERE collection = 'conversations' AND id = '" + id + "'");
  }
};

// Whatever the row held before, an append must succeed and leave a well-formed record. Unusable
// parts are replaced while other members stay: with "messages":"broken" and "keep":1, the list
// starts afresh and keep survives. The title stays "old q" where the stored messages hold a user
// question, but "x" gives way to "new" where they hold only an answer.
TEST_F(StorageConversations, AppendsToWhatIsStoredAndKeepsTheRestOfTheRecord) {
  struct Case {
    std::string name;
    std::string stored;  // the data column before, as another writer left it; "" for no row
    std::string after;   // the data column after appending {"role":"user","content":"new"}
  };
  // Members are in alphabetical order here, as they are in every expected record, because the
  // comparison is on text.
  const std::string added = R"({"content":"new","role":"user"})";
  const std::vector<Case> cases = {
      {"no record", "", R"({"messages":[)" + added + R"(],"title":"new"})"},
      {"a stored exchange and other members",
       R"({"title":"old q","pinned":true,"messages":[{"role":"user","content":"old q"},{"role":"assistant","content":"old a","model":"m"}]})",
       R"({"messages":[{"content":"old q","role":"user"},{"content":"old a","model":"m","role":"assistant"},)" +
           added + R"(],"pinned":true,"title":"old q"})"},
      {"answers without a question",
       R"({"title":"x","messages":[{"role":"assistant","content":"a"}]})",
       R"({"messages":[{"content":"a","role":"assistant"},)" + added + R"(],"title":"new"})"},
      {"messages that are not a list", R"({"title":"x","messages":"broken","keep":1})",
       R"({"keep":1,"messages":[)" + added + R"(],"title":"new"})"},
      {"a record that is not an object", R"([1,2])",
       R"({"messages":[)" + added + R"(],"title":"new"})"},
      {"text that is not JSON", "{not json", R"({"messages":[)" + added + R"(],"title":"new"})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "c" + std::to_string(n++);
    if (!c.stored.empty()) {
      // The row is written with plain SQL because the store takes parsed JSON for its messages,
      // and some cases need text that is not JSON at all.
      sqlite3_stmt* raw = nullptr;
      RawDb db(db_path());
      ASSERT_EQ(
          sqlite3_prepare_v2(db.get(),
                             "INSERT INTO docs (collection, id, data, created_at, updated_at) "
                             "VALUES ('conversations', ?1, ?2, 5, 5)",
                             -1, &raw, nullptr),
          SQLITE_OK);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and -1 makes it read up to
      // the terminating NUL.
      sqlite3_bind_text(raw, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(raw, 2, c.stored.c_str(), -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(raw), SQLITE_DONE);
      // The statement has to be finalized before its connection goes, since sqlite3_close refuses
      // to close while one is outstanding.
      sqlite3_finalize(raw);
    }
    // Differs from the 5 in the planted rows, so the checks below can tell a kept timestamp from a
    // new one.
    set_now(1000);
    auto doc = append_conversation(store(), id, "new", json("[" + added + "]"));
    ASSERT_TRUE(doc.ok()) << c.name << ": " << doc.error().message();
    EXPECT_EQ(stored_text(id), c.after) << c.name;
    EXPECT_EQ(doc.value().data_json, c.after) << c.name;
    // Appending to an existing row keeps its creation time of 5; a row made by the append gets the
    // current 1000.
    EXPECT_EQ(doc.value().created_at, c.stored.empty() ? 1000 : 5) << c.name;
    EXPECT_EQ(doc.value().updated_at, 1000) << c.name;
  }
}

// Two connections on one file, as the main window and the floating assistant of two programs
// would hold it: only the write transaction keeps one's read and write from straddling the
// other's.
TEST_F(StorageConversations, TwoWritersAppendingAtOnceBothKeepEveryMessage) {
  constexpr int kEach = 60;
  auto other = open_store(db_path(), [this] { return now(); });
  ASSERT_TRUE(other.ok()) << other.error().message();
  std::unique_ptr<Store> second = other.release_value();
  // A failed ASSERT in here returns from the lambda only, so it ends that writer and not the test.
  // The message count checked after the joins then comes out short.
  auto writer = [](Store* to, const std::string& who) {
    for (int i = 0; i < kEach; ++i) {
      Json message = {{"role", "user"}, {"content", who + std::to_string(i)}};
      auto doc = append_conversation(*to, "floating-assistant", who, Json::array({message}));
      ASSERT_TRUE(doc.ok()) << doc.error().message();
    }
  };
  std::thread a(writer, &store(), "a");
  std::thread b(writer, second.get(), "b");
  // Both threads borrow their stores by pointer, so they must finish before the record is read and
  // before the stores go away.
  a.join();
  b.join();
  Json stored = json(stored_text("floating-assistant"));
  // 60 messages from each writer make 120. If one writer overwrote what the other had just added,
  // the count would be lower.
  ASSERT_EQ(stored["messages"].size(), 2u * kEach);
  // Each writer's messages are all there, in the order it wrote them.
  std::vector<std::string> from_a, from_b;
  for (const Json& m : stored["messages"]) {
    const std::string text = m["content"].get<std::string>();
    (text[0] == 'a' ? from_a : from_b).push_back(text);
  }
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(from_a[i], "a" + std::to_string(i));
    EXPECT_EQ(from_b[i], "b" + std::to_string(i));
  }
}

TEST_F(StorageConversations, AFailedWriteLeavesTheRecordAsItWasAndTheStoreUsable) {
  ASSERT_TRUE(
      append_conversation(store(), "c", "q", json(R"([{"role":"user","content":"q"}])")).ok());
  const std::string before = stored_text("c");
  RawDb raw(db_path());
  // SQLite keeps triggers in the database file, so one created on this connection also stops the
  // store's updates. It is added after the first append because it is meant to hit the rewrite of
  // an existing row.
  raw.exec(
      "CREATE TRIGGER keep BEFORE UPDATE ON docs BEGIN SELECT RAISE(ABORT, 'documents are "
      "locked'); "
      "END;");
  auto refused =
      append_conversation(store(), "c", "q", json(R"([{"role":"user","content":"lost"}])"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "documents are locked");
  EXPECT_EQ(stored_text("c"), before);

  // A change that fails rolls back as well: the transaction is not left open.
  auto failed = update_doc(store(), "conversations", "c",
                           [](std::optional<Json>) -> Result<Json> { return Error("no change"); });
  // The trigger is still in place, so getting "no change" and not "documents are locked" shows
  // that the callback's error ended the work before any update ran.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "no change");
  // Dropping a trigger needs the write lock, which a transaction left open by the store would
  // still be holding.
  raw.exec("DROP TRIGGER keep");
  auto later =
      append_conversation(store(), "c", "q", json(R"([{"role":"assistant","content":"a"}])"));
  ASSERT_TRUE(later.ok()) << later.error().message();
  // The two are the first question and this answer; the refused "lost" message must not turn up.
  EXPECT_EQ(json(stored_text("c"))["messages"].size(), 2u);
}

// Messages are counted from 1 in the error texts, so a bad second element is reported as "message
// 2". The exact wording is part of what is checked.
TEST(ConversationMessages, RefusesAnythingButANonEmptyListOfMessages) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"null", "invalid type: null, expected a list of messages"},
      {R"({"role":"user","content":"q"})", "invalid type: map, expected a list of messages"},
      {"[]", "invalid length 0, expected at least one message"},
      {R"([{"role":"user","content":"q"},"text"])",
       "message 2: invalid type: string \"text\", expected an object with role and content"},
      {R"([{"content":"q"}])", "message 1: `role` must be \"user\" or \"assistant\""},
      {R"([{"role":"system","content":"q"}])",
       "message 1: `role` must be \"user\" or \"assistant\""},
      {R"([{"role":"user"}])", "message 1: `content` must be a string"},
      {R"([{"role":"assistant","content":["a"]}])", "message 1: `content` must be a string"},
  };
  for (const auto& [input, reason] : refused) {
    auto read = conversation_messages_from_value(json(input));
    ASSERT_FALSE(read.ok()) << input;
    EXPECT_EQ(read.error().message(), reason) << input;
  }
  // Members beyond role and content, here shots and model, must pass through unchanged.
  const std::string kept =
      R"([{"content":"q","role":"user","shots":2},{"content":"a","model":"m","role":"assistant"}])";
  auto read = conversation_messages_from_value(json(kept));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(write_json(read.value()), kept);
}

}  // namespace
}  // namespace dravik
