/*
 * Checks the document store through its own functions and, where the stored form or outside
 * interference matters, through a second SQLite connection to the same file. The clock is set by
 * the tests, so timestamps and listing order are exact values rather than guesses. The cases run
 * from canonical JSON text and rewrites to ordering, literal substring search, awkward or
 * oversized text and the JSON replies.
 */
#include "storage/doc_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/store_fixture.h"
#include "storage/store_json.h"

namespace dravik {
namespace {

using test::RawDb;
using test::StorageTest;

// Turns a failed result into a recorded test failure plus an empty list, so a test that expects no
// ids cannot pass on an error.
std::vector<std::string> ids_of(const Result<std::vector<Doc>>& docs) {
  std::vector<std::string> ids;
  if (!docs.ok()) {
    ADD_FAILURE() << docs.error().message();
    return ids;
  }
  for (const auto& doc : docs.value()) ids.push_back(doc.id);
  return ids;
}

class StorageDocs : public StorageTest {
 protected:
  // Reads the data column past the store. Both arguments are pasted into the SQL unescaped, so
  // they must not contain a single quote.
  std::string stored_text(const std::string& collection, const std::string& id) {
    return RawDb(db_path()).query("SELECT data FROM docs WHERE collection = '" + collection +
                                  "' AND id = '" + id + "'");
  }
  // A failed ASSERT here only leaves this helper; the calling test is marked failed but carries
  // on.
  void put(const std::string& collection, const std::string& id, const Json& data) {
    auto stored = put_doc(store(), collection, id, data);
    ASSERT_TRUE(stored.ok()) << stored.error().message();
  }
};

TEST_F(StorageDocs, StoresTheCanonicalTextAndReturnsWhatItStored) {
  struct Case {
    std::string input;   // JSON as the interface sent it
    std::string stored;  // the data column afterwards
  };
  // Object keys come back sorted by byte at each depth, so "B" goes before "a", while arrays keep
  // their order. 18446744073709551615 is the largest unsigned 64-bit value and would lose digits
  // as a double; 1e2 is read as a floating-point number and so is written as 100.0.
  const std::vector<Case> cases = {
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {R"({"z":{"y":[3,{"q":1,"p":2}],"x":null},"B":true,"a":false})",
       R"({"B":true,"a":false,"z":{"x":null,"y":[3,{"p":2,"q":1}]}})"},
      {"null", "null"},
      {"-12", "-12"},
      {"18446744073709551615", "18446744073709551615"},
      {"1e2", "100.0"},
      {R"("plain")", R"("plain")"},
      {R"({"t":"line\nbreak \"q\" \\ é \u0001"})",
       "{\"t\":\"line\\nbreak \\\"q\\\" \\\\ \xc3\xa9 \\u0001\"}"},
      {"[]", "[]"},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto input = read_json(c.input);
    ASSERT_TRUE(input.ok()) << c.input;
    // A new id for each case keeps a row left by an earlier case from satisfying the check.
    const std::string id = "d" + std::to_string(n++);
    auto stored = put_doc(store(), "c", id, input.value());
    ASSERT_TRUE(stored.ok()) << c.input << ": " << stored.error().message();
    EXPECT_EQ(stored_text("c", id), c.stored) << c.input;
    EXPECT_EQ(stored.value().data_json, c.stored) << c.input;
    EXPECT_EQ(stored.value().collection, "c");
    EXPECT_EQ(stored.value().id, id);
  }
}

TEST_F(StorageDocs, SecondPutKeepsCreatedAtAndMovesUpdatedAt) {
  set_now(1000);
  auto first = put_doc(store(), "notes", "n", Json("one"));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().created_at, 1000);
  EXPECT_EQ(first.value().updated_at, 1000);

  set_now(2500);
  auto second = put_doc(store(), "notes", "n", Json("two"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().created_at, 1000);
  EXPECT_EQ(second.value().updated_at, 2500);
  EXPECT_EQ(second.value().data_json, "\"two\"");
  // A count of one shows that the second put replaced the row instead of adding another.
  EXPECT_EQ(RawDb(db_path()).query("SELECT count(*) FROM docs"), "1");
}

TEST_F(StorageDocs, AbsentPairsAreNoneAndDeletingThemSucceeds) {
  put("notes", "kept", Json(1));
  auto missing = get_doc(store(), "notes", "other");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing.value().has_value());
  EXPECT_TRUE(delete_doc(store(), "notes", "other").ok());
  // The id "kept" exists, but in "notes". The listing below proves that a delete needs both halves
  // of the pair to match.
  EXPECT_TRUE(delete_doc(store(), "elsewhere", "kept").ok());
  EXPECT_EQ(ids_of(list_docs(store(), "notes")), std::vector<std::string>{"kept"});
  EXPECT_TRUE(ids_of(list_docs(store(), "no such collection")).empty());

  ASSERT_TRUE(delete_doc(store(), "notes", "kept").ok());
  EXPECT_FALSE(get_doc(store(), "notes", "kept").value().has_value());
}

TEST_F(StorageDocs, ListsNewestFirstWithinOneCollection) {
  set_now(10);
  put("meetings", "old", Json(1));
  set_now(30);
  put("meetings", "new", Json(2));
  set_now(20);
  put("meetings", "middle", Json(3));
  put("notes", "other", Json(4));
  set_now(40);
  put("meetings", "old", Json(5));  // rewriting moves it to the front
  // The update times are now old 40, new 30 and middle 20. Since "old" was first written at 10,
  // its place in front shows that updated_at decides the order, not created_at.
  EXPECT_EQ(ids_of(list_docs(store(), "meetings")),
            (std::vector<std::string>{"old", "new", "middle"}));
}

TEST_F(StorageDocs, SearchMatchesTheStoredTextWithLiteralWildcards) {
  // Several documents are decoys: "500 off" would match 50% and "axb" would match a_b if the
  // wildcards were not escaped.
  const std::vector<std::pair<std::string, std::string>> docs = {
      {"percent", R"({"title":"50% off"})"}, {"fifty", R"({"title":"500 off"})"},
      {"under", R"({"title":"a_b"})"},       {"axb", R"({"title":"axb"})"},
      {"slash", R"({"path":"c:\\temp"})"},   {"upper", R"({"name":"ABC"})"},
      {"accent", R"({"name":"é"})"},         {"break", R"({"body":"one\ntwo"})"},
      {"nokey", R"(["title-less"])"},
  };
  std::int64_t t = 100;
  for (const auto& [id, json] : docs) {
    // Each document gets a later time than the one before, so the newest-first results are the
    // reverse of the insertion order.
    set_now(t++);
    put("c", id, read_json(json).value());
  }
  struct Case {
    std::string query;
    std::vector<std::string> ids;  // newest first
  };
  // SQLite's LIKE folds case for ASCII letters only, so "abc" finds ABC but a capital É does not
  // find é. A raw line break finds nothing because JSON stores it as a backslash and an n. Adding
  // the quotes and colon to "title" limits the match to the member name and drops the "title-less"
  // array.
  const std::vector<Case> cases = {
      {"50%", {"percent"}},
      {"%", {"percent"}},
      {"a_b", {"under"}},
      {"_", {"under"}},
      {"\\", {"break", "slash"}},  // the stored form of a line break holds a backslash too
      {"c:\\\\temp", {"slash"}},   // the backslash is stored escaped, so the query names two
      {"abc", {"upper"}},
      {"É", {}},
      {"\xc3\xa9", {"accent"}},
      {"\\n", {"break"}},
      {"\n", {}},
      {"title", {"nokey", "axb", "under", "fifty", "percent"}},
      {"\"title\":", {"axb", "under", "fifty", "percent"}},
      {"", {"nokey", "break", "accent", "upper", "slash", "axb", "under", "fifty", "percent"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids_of(search_docs(store(), "c", c.query)), c.ids) << "query: " << c.query;
  }
  // An empty query matches any text, so it is the collection filter alone that empties this
  // result.
  EXPECT_TRUE(ids_of(search_docs(store(), "other", "")).empty());
}

TEST(StorageLikePattern, EscapesTheWildcardsAndTheEscapeCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "%%"},       {"50%", "%50\\%%"},       {"a_b", "%a\\_b%"},
      {"\\", "%\\\\%"}, {"%_\\", "%\\%\\_\\\\%"}, {" x ", "% x %"},
      {"é", "%é%"},
  };
  for (const auto& [text, pattern] : cases) EXPECT_EQ(like_pattern(text), pattern) << text;
}

TEST_F(StorageDocs, HostileTextRoundTrips) {
  // The explicit length, two letters, the NUL and four more letters, is needed because a string
  // built from the bare literal would end at the NUL.
  const std::string nul_key("id\0tail", 7);
  // 8 << 20 is 8,388,608 bytes.
  const std::string huge(8 << 20, 'x');
  put("c", nul_key, Json::object({{"k", std::string("a\0b", 3)}}));
  put("c", "huge", Json::object({{"body", huge}}));

  auto with_nul = get_doc(store(), "c", nul_key);
  ASSERT_TRUE(with_nul.ok() && with_nul.value().has_value());
  EXPECT_EQ(with_nul.value()->id, nul_key);
  EXPECT_EQ(with_nul.value()->data_json, R"({"k":"a\u0000b"})");
  // The id is not cut at the NUL: the pair "id" alone does not exist.
  EXPECT_FALSE(get_doc(store(), "c", "id").value().has_value());

  auto big = get_doc(store(), "c", "huge");
  ASSERT_TRUE(big.ok() && big.value().has_value());
  EXPECT_EQ(big.value()->data_json, R"({"body":")" + huge + R"("})");
}

TEST_F(StorageDocs, TooBigForTheFileFailsWithSqlitesTextAndStoresNothing) {
  // The limit belongs to this one connection and is lowered to 1000 bytes, so a 2000-character
  // string is refused without building a huge value.
  store().with_connection([](sqlite3* db) { sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000); });
  auto put = put_doc(store(), "c", "big", Json(std::string(2000, 'y')));
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error().message(), "string or blob too big");
  EXPECT_EQ(RawDb(db_path()).query("SELECT count(*) FROM docs"), "0");
}

TEST_F(StorageDocs, RowRemovedBeforeTheReReadIsReported) {
  // Another program's trigger removes every row as soon as it is written.
  RawDb(db_path()).exec("CREATE TRIGGER eat AFTER INSERT ON docs BEGIN DELETE FROM docs; END;");
  // The insert itself succeeds and the trigger empties the table within the same statement, so it
  // is the read after the write that finds no row.
  auto put = put_doc(store(), "c", "gone", Json(1));
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error().message(), "document vanished after write");
}

TEST_F(StorageDocs, JsonFormKeepsTheMemberOrder) {
  set_now(7);
  // The quote in the collection name checks that names are escaped in the reply. The data members
  // come back sorted, a before z, while the outer members keep their fixed order.
  auto stored = put_doc(store(), "c\"q", "id", read_json(R"({"z":1,"a":[true,null]})").value());
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(
      doc_json(stored.value()),
      R"({"id":"id","collection":"c\"q","data":{"a":[true,null],"z":1},"created_at":7,"updated_at":7})");
  EXPECT_EQ(doc_json(std::optional<Doc>()), "null");
  EXPECT_EQ(docs_json({}), "[]");
  EXPECT_EQ(docs_json({stored.value(), stored.value()}),
            "[" + doc_json(stored.value()) + "," + doc_json(stored.value()) + "]");
}

}  // namespace
}  // namespace dravik
