/*
 * Exercises the storage of transcript lines: inserting, listing by session, bookmarking, deleting,
 * and both the plain and the folded search. Each test fills the fixture's store through a small
 * insert helper and compares the returned ids with the expected ones, order included. Ids grow
 * with each insertion, so they also serve as a measure of age for the newest-first searches. The
 * last tests check that text survives byte for byte and that the JSON form has a fixed member
 * order.
 */
#include "storage/segment_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/store_fixture.h"
#include "storage/store_json.h"
#include "storage/usage_store.h"

namespace dravik {
namespace {

using test::RawDb;
using test::StorageTest;

class StorageSegments : public StorageTest {
 protected:
  // Every line gets the speaker "You" and lasts 100 ms. A failed insert is recorded and yields -1,
  // so the test carries on to its own comparisons.
  std::int64_t insert(const std::string& session, const std::string& text,
                      std::int64_t start_ms = 0) {
    auto id = insert_segment(store(), session, "You", text, start_ms, start_ms + 100);
    EXPECT_TRUE(id.ok()) << id.error().message();
    return id.ok() ? id.value() : -1;
  }
  // Takes the whole result so that a failed query is reported as a failure. Without that, the
  // empty list returned here would pass wherever no matches are expected.
  std::vector<std::int64_t> ids_of(const Result<std::vector<Segment>>& segments) {
    std::vector<std::int64_t> ids;
    if (!segments.ok()) {
      ADD_FAILURE() << segments.error().message();
      return ids;
    }
    for (const auto& segment : segments.value()) ids.push_back(segment.id);
    return ids;
  }
};

// In SQLite a plain integer key starts again at 1 once its table is empty. Here an id must never
// come back, neither after the only session is deleted nor after the whole store is wiped.
TEST_F(StorageSegments, IdsOnlyGrowAcrossDeletionAndWipe) {
  std::int64_t first = insert("s", "one");
  std::int64_t second = insert("s", "two");
  EXPECT_GT(second, first);
  ASSERT_TRUE(delete_session_segments(store(), "s").ok());
  std::int64_t after_delete = insert("s", "three");
  EXPECT_GT(after_delete, second);
  ASSERT_TRUE(wipe_store(store()).ok());
  EXPECT_GT(insert("s", "four"), after_delete);
}

TEST_F(StorageSegments, StoresEveryFieldAndTogglesTheBookmark) {
  auto id = insert_segment(store(), "meeting-1", "Others", "Hello there", 1500, 2750);
  ASSERT_TRUE(id.ok());
  auto listed = list_segments(store(), "meeting-1");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 1u);
  const Segment& line = listed.value()[0];
  EXPECT_EQ(line.id, id.value());
  EXPECT_EQ(line.session_id, "meeting-1");
  EXPECT_EQ(line.speaker, "Others");
  EXPECT_EQ(line.text, "Hello there");
  EXPECT_EQ(line.start_ms, 1500);
  EXPECT_EQ(line.end_ms, 2750);
  EXPECT_FALSE(line.bookmarked);

  for (bool on : {true, false, true}) {
    ASSERT_TRUE(set_bookmark(store(), id.value(), on).ok());
    EXPECT_EQ(list_segments(store(), "meeting-1").value()[0].bookmarked, on);
    // No WHERE clause is needed, as the table holds just this one row.
    EXPECT_EQ(RawDb(db_path()).query("SELECT bookmarked FROM segments"), on ? "1" : "0");
  }
  // Bookmarking an id that does not exist is a success that changes nothing, not an error.
  EXPECT_TRUE(set_bookmark(store(), id.value() + 1000, true).ok());
}

// b and c both start at 500, so their ids decide between them; a starts at 100 and comes first
// although it was inserted last.
TEST_F(StorageSegments, ListsOneSessionByStartThenId) {
  // Ids 1..3 go to the sessions in this order; the listing must reorder them.
  std::int64_t late_second = insert("s", "b", 500);
  std::int64_t late_first_inserted_later = insert("s", "c", 500);
  insert("other", "x", 0);
  std::int64_t early = insert("s", "a", 100);
  EXPECT_EQ(ids_of(list_segments(store(), "s")),
            (std::vector<std::int64_t>{early, late_second, late_first_inserted_later}));
  EXPECT_TRUE(ids_of(list_segments(store(), "nobody")).empty());
}

TEST_F(StorageSegments, SearchReturnsTheNewest200Matches) {
  std::vector<std::int64_t> matches;
  for (int i = 0; i < 250; ++i) {
    // Matches are spread over s0, s1 and s2, as the search is not tied to one session. The "hay"
    // lines in between make sure the limit of 200 counts matches and not rows looked at.
    matches.push_back(insert("s" + std::to_string(i % 3), "the needle " + std::to_string(i)));
    insert("s", "hay " + std::to_string(i));
  }
  auto found = search_segments(store(), "NEEDLE");
  auto ids = ids_of(found);
  ASSERT_EQ(ids.size(), 200u);
  EXPECT_EQ(ids.front(), matches.back());
  // Of the matches 0 to 249 the newest 200 are 50 to 249, so the oldest one returned is number 50.
  EXPECT_EQ(ids.back(), matches[50]);
  // Ascending when read backwards means newest first when read forwards.
  EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));

  // An empty query matches every line, so the limit cuts the 500 stored lines down to 200.
  auto everything = ids_of(search_segments(store(), ""));
  ASSERT_EQ(everything.size(), 200u);
  EXPECT_EQ(everything.front(), matches.back() + 1);  // the last "hay" line
}

// Each query has a decoy that a raw LIKE pattern would also match: "50%" would find "a 500 cut",
// and "e_c" would find "snakeXcase". The last query is a single backslash, which must be found as
// itself too.
TEST_F(StorageSegments, SearchTakesWildcardsLiterally) {
  std::int64_t percent = insert("s", "a 50% cut");
  insert("s", "a 500 cut");
  insert("s", "5 0%");
  std::int64_t under = insert("s", "snake_case");
  insert("s", "snakeXcase");
  std::int64_t slash = insert("s", "back\\slash");
  EXPECT_EQ(ids_of(search_segments(store(), "50%")), std::vector<std::int64_t>{percent});
  EXPECT_EQ(ids_of(search_segments(store(), "e_c")), std::vector<std::int64_t>{under});
  EXPECT_EQ(ids_of(search_segments(store(), "\\")), std::vector<std::int64_t>{slash});
}

TEST_F(StorageSegments, FoldedSearchComparesLettersOfEveryScriptWithoutCase) {
  const std::int64_t apples = insert("a", "Äpfel und Birnen");
  const std::int64_t year = insert("b", "Das GESCHÄFTSJAHR endet");
  const std::int64_t greek = insert("c", "ΣΎΝΟΨΗ της συνάντησης");
  const std::int64_t hebrew = insert("d", "שלום עולם!");
  const std::int64_t wild = insert("e", "a 50% cut of snake_case");
  insert("f", "a 500 cut of snakeXcase");
  // \xC3 opens a two-byte UTF-8 character, but a space follows it. The invalid byte must not keep
  // the rest of the line from being folded and found.
  const std::int64_t broken = insert("g", std::string("bad \xC3 byte MIX"));
  struct Case {
    std::string query;
    std::vector<std::int64_t> ids;
  };
  const std::vector<Case> cases = {
      {"äpfel", {apples}}, {"ÄPFEL", {apples}}, {"geschäftsjahr", {year}},
      {"σύνοψη", {greek}}, {"עולם!", {hebrew}}, {"50%", {wild}},
      {"e_c", {wild}},     {"mix", {broken}},   {"zebra", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids_of(search_segments_folded(store(), c.query)), c.ids) << c.query;
  // All seven lines come back for an empty query, including the decoy and the one with the invalid
  // byte.
  EXPECT_EQ(ids_of(search_segments_folded(store(), "")).size(), 7u);
  // The plain search keeps comparing only ASCII letters without case.
  EXPECT_TRUE(ids_of(search_segments(store(), "äpfel")).empty());
}

TEST_F(StorageSegments, FoldedSearchReturnsTheNewest200AndTakesLongQueries) {
  std::vector<std::int64_t> matches;
  for (int i = 0; i < 250; ++i) matches.push_back(insert("s", "Überblick " + std::to_string(i)));
  auto ids = ids_of(search_segments_folded(store(), "ÜBERBLICK"));
  ASSERT_EQ(ids.size(), 200u);
  EXPECT_EQ(ids.front(), matches.back());
  EXPECT_EQ(ids.back(), matches[50]);
  // The query of 60,000 bytes is longer than SQLite allows for a LIKE pattern, yet the folded
  // search has to find the line, and across a difference in case.
  const std::int64_t long_line = insert("s", std::string(70'000, 'Q'));
  EXPECT_EQ(ids_of(search_segments_folded(store(), std::string(60'000, 'q'))),
            std::vector<std::int64_t>{long_line});
}

TEST_F(StorageSegments, OverlongQueryFailsWithSqlitesText) {
  insert("s", std::string(70'000, 'q'));
  // SQLite refuses LIKE patterns past 50,000 bytes; the caller gets its sentence, not a crash.
  auto found = search_segments(store(), std::string(60'000, 'q'));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message(), "LIKE or GLOB pattern too complex");
  // A query of 40,000 bytes is under the limit and finds the same line, so it is the pattern's
  // length that fails and not the length of the stored text.
  EXPECT_EQ(ids_of(search_segments(store(), std::string(40'000, 'q'))).size(), 1u);
}

TEST_F(StorageSegments, DeletesOnlyTheNamedSession) {
  insert("gone", "a");
  insert("gone", "b");
  std::int64_t kept = insert("kept", "c");
  ASSERT_TRUE(delete_session_segments(store(), "gone").ok());
  EXPECT_TRUE(ids_of(list_segments(store(), "gone")).empty());
  EXPECT_EQ(ids_of(list_segments(store(), "kept")), std::vector<std::int64_t>{kept});
  // Deleting a session that has no lines succeeds.
  EXPECT_TRUE(delete_session_segments(store(), "never there").ok());
}

TEST_F(StorageSegments, TextIsKeptByteForByte) {
  // Lines cut inside a multi-byte character, or holding a NUL, come back unchanged.
  const std::vector<std::string> texts = {std::string("cut \xe2\x82", 6),
                                          std::string("nul\0inside", 10), std::string(1 << 20, 'z'),
                                          ""};
  for (const auto& text : texts) {
    auto id = insert_segment(store(), "raw", "You", text, 0, 1);
    ASSERT_TRUE(id.ok()) << id.error().message();
  }
  auto listed = list_segments(store(), "raw");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), texts.size());
  // All lines start at 0, so the listing falls back to id order, which is the order of insertion,
  // and the indexes line up.
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(listed.value()[i].text, texts[i]) << i;
}

TEST_F(StorageSegments, JsonFormKeepsTheMemberOrder) {
  // The end time is 2^53 + 1, which a double cannot hold; passing through one would turn the final
  // 3 into a 2. The quote and the tab check escaping.
  Segment line{42, "m\"1", "You", "tab\there", -5, 9'007'199'254'740'993, true};
  EXPECT_EQ(segments_json({line}),
            R"([{"id":42,"session_id":"m\"1","speaker":"You","text":"tab\there","start_ms":-5,)"
            R"("end_ms":9007199254740993,"bookmarked":true}])");
  EXPECT_EQ(segments_json({}), "[]");
}

}  // namespace
}  // namespace dravik
