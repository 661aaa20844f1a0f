/*
 * Checks that replies built from stored text equal what a full parse and rewrite would give,
 * whatever another program put in the data column. The rows are written by direct SQL, since
 * put_doc takes parsed JSON and could not store malformed text. They are then read through
 * list_docs and get_doc and compared with a reference built by general_reply, or with replies
 * written out in full.
 */
#include "storage/store_json.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "storage/store_fixture.h"

namespace dravik {
namespace {

using test::RawDb;
using test::StorageTest;

// The listing reply as it was built before stored text was passed through: every record read
// strictly and written again, null for text that is not JSON.
std::string general_reply(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [id, text] = rows[i];
    if (i > 0) out += ',';
    auto value = read_json(text);
    out += "{\"id\":";
    append_json_string(out, id);
    out += ",\"collection\":\"c\",\"data\":";
    out += value.ok() ? write_json(value.value()) : "null";
    // The times count down from 1000 just as store_raw assigns them: row 0 has 1000, row 1 has
    // 999. The two must change together.
    out += ",\"created_at\":" + std::to_string(1000 - i) +
           ",\"updated_at\":" + std::to_string(1000 - i) + "}";
  }
  return out + "]";
}

class StoreJson : public StorageTest {
 protected:
  // Stores each (id, data text) as another program could, newest first in the listing.
  void store_raw(const std::vector<std::pair<std::string, std::string>>& rows) {
    RawDb raw(db_path());
    sqlite3_stmt* insert = nullptr;
    // The third parameter fills both time columns, so a row's created and updated times are equal.
    ASSERT_EQ(sqlite3_prepare_v2(raw.get(), "INSERT INTO docs VALUES ('c', ?1, ?2, ?3, ?3)", -1,
                                 &insert, nullptr),
              SQLITE_OK);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Passing the length keeps bytes after a NUL. SQLITE_STATIC means SQLite does not copy the
      // text, so the rows must stay alive and unchanged until the step is done.
      sqlite3_bind_text64(insert, 1, rows[i].first.data(), rows[i].first.size(), SQLITE_STATIC,
                          SQLITE_UTF8);
      sqlite3_bind_text64(insert, 2, rows[i].second.data(), rows[i].second.size(), SQLITE_STATIC,
                          SQLITE_UTF8);
      // The first row gets the highest time, so the newest-first listing returns the rows in the
      // order of the vector.
      sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(1000 - i));
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << rows[i].first;
      // A statement has to be reset before it can take new bindings for the next row.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
};

TEST_F(StoreJson, ListingRepliesMatchTheGeneralPathForEveryStoredText) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The rows mix text already in canonical form, valid JSON that must be rewritten because of its
  // key order, spacing, escapes or number form, and text that is not JSON. Ids vary as well, one
  // holding a byte that is not valid UTF-8. What each row should give is decided by read_json, so
  // a change to its rules moves the expectation too.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"meeting",
       R"({"documents":[],"ended_at":1750001800000,"started_at":1750000000000,"summary":"## Notes\n- **A** b","title":"Weekly sync 3"})"},
      {"interview",
       R"({"category":"Technical","overall":6.25,"role":"","turns":[{"answer":"a","question":"q"}]})"},
      {"nested", R"({"a":{"b":[1,{"c":null,"d":[true,false]}],"e":{}},"f":[[],[[]]]})"},
      {"unicode", "{\"t\":\"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8\xE2\x80\xA9 \xEF\xBB\xBF\"}"},
      {"escapes", R"({"t":"q\" b\\ \b\t\n\f\r \u0000\u001f"})"},
      {"types",
       R"([null,true,false,0,-9223372036854775808,18446744073709551615,6.25,-0.0,1e300,"s",[],{}])"},
      {"bare string", R"("plain")"},
      {"bare number", "42"},
      {"id \xFF invalid", R"({"a":1})"},
      {"invalid utf-8 in data", "{\"t\":\"\xC3\x28\"}"},
      {"utf-8 surrogate", "\"\xED\xA0\x80\""},
      {"unsorted", R"({"b":1,"a":{"d":2,"c":3}})"},
      {"spaced", "{ \"a\" : [1, 2] }\n"},
      {"duplicate", R"({"a":1,"a":2})"},
      {"escaped letters", R"({"\u0061":"\u00e9\/"})"},
      {"lone surrogate", R"(["\ud800"])"},
      {"pair of surrogates", R"(["\ud83d\ude00"])"},
      {"long numbers", R"([1E2,1.50,-0,18446744073709551616,1e400])"},
      {"not json", "not json"},
      {"empty", ""},
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"nul inside", std::string("{\"a\":1}\0{}", 10)},
      {"raw control", "\"a\tb\""},
      {"trailing", "{}x"},
      {"too deep", deep},
      {"hostile script", R"({"t":"</script><script>alert(1)</script>\u2028"})"},
  };
  store_raw(rows);
  auto listed = list_docs(store(), "c");
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  const std::string reply = docs_json(listed.value());
  EXPECT_EQ(reply, general_reply(rows));

  // Each record alone, as doc_get answers it, takes the same path.
  for (const auto& [id, text] : rows) {
    auto one = get_doc(store(), "c", id);
    ASSERT_TRUE(one.ok() && one.value().has_value()) << id;
    auto value = read_json(text);
    // Unreadable text is already "null" in the document that get_doc returns, so the replacement
    // does not wait for the reply to be built.
    EXPECT_EQ(one.value()->data_json, value.ok() ? write_json(value.value()) : "null") << id;
  }
}

TEST_F(StoreJson, PinnedRepliesForStoredTextInAnotherForm) {
  // The expected reply is spelled out, so a change in read_json or write_json that moves both
  // sides of the previous test alike still shows here. Row a is sorted, stripped of spaces and has
  // its escape turned into UTF-8. In row b, 0xC3 needs a continuation byte and 0x28 is none, so
  // the data becomes null. The id 0xFF becomes the replacement character, EF BF BD, and 1E2
  // becomes 100.0.
  store_raw({{"a", R"({ "b":1,"a":"\u00e9" })"}, {"b", "\"\xC3\x28\""}, {"\xFF", "[1E2]"}});
  auto listed = list_docs(store(), "c");
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  EXPECT_EQ(
      docs_json(listed.value()),
      "[{\"id\":\"a\",\"collection\":\"c\",\"data\":{\"a\":\"\xC3\xA9\",\"b\":1},\"created_at\":"
      "1000,\"updated_at\":1000},"
      "{\"id\":\"b\",\"collection\":\"c\",\"data\":null,\"created_at\":999,\"updated_at\":999},"
      "{\"id\":\"\xEF\xBF\xBD\",\"collection\":\"c\",\"data\":[100.0],\"created_at\":998,\"updated_"
      "at\":998}]");
}

}  // namespace
}  // namespace dravik
