#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "scripted_decoder.h"
#include "transcribe/transcription_worker.h"
#include "transcribe/unsaved_lines.h"

namespace dravik {
namespace {

using Script = std::deque<Result<std::vector<std::string>>>;

// The log is shared because the worker owns the decoder and destroys it, while the tests read the
// log afterwards.
struct WorkerRun {
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> stored;
  std::shared_ptr<ScriptedDecoder::Log> log = std::make_shared<ScriptedDecoder::Log>();
};

// Samples of 0.5 can be told apart from the zeros added as padding.
SpeechSegment segment(const std::string& speaker, size_t samples, uint64_t start, uint64_t end) {
  return SpeechSegment{std::vector<float>(samples, 0.5f), speaker, start, end};
}

// Queues every segment, closes the channel and runs the worker to its end, as a stop does.
WorkerRun run_worker(Script script, std::vector<SpeechSegment> segments, bool persist,
                     std::function<Result<int64_t>(int call)> store) {
  WorkerRun run;
  auto [tx, rx] = Channel<SpeechSegment>::create();
  for (auto& s : segments) EXPECT_TRUE(tx.send(std::move(s)));
  // Without this the channel would stay open, the worker would keep waiting for segments and the
  // join below would never return.
  tx.release();
  int calls = 0;
  InsertSegment insert = [&](const std::string& session, const std::string& speaker,
                             const std::string& text, uint64_t start, uint64_t end) {
    // The line is noted before the store answers, so a failed insert still shows up in `stored`.
    // Calls are numbered from 0.
    run.stored.push_back(session + "|" + speaker + "|" + text + "|" + std::to_string(start) + "-" +
                         std::to_string(end));
    return store(calls++);
  };
  EmitEvent emit = [&](std::string_view name, const std::string& payload) {
    run.events.emplace_back(std::string(name), payload);
  };
  // The callbacks and the script are captured by reference, which holds because the join comes
  // before they go out of scope. The lambda is mutable so that the receiver can be moved out of
  // it.
  std::thread worker([&, rx = std::move(rx)]() mutable {
    run_transcription_worker(emit, std::make_unique<ScriptedDecoder>(std::move(script), run.log),
                             std::move(rx), "meeting-1", persist, insert);
  });
  worker.join();
  return run;
}

Result<std::vector<std::string>> text(std::vector<std::string> pieces) { return pieces; }

TEST(TranscriptionWorker, UnsavedLinesCountDownWithoutGaps) {
  Script script;
  // The five results cover text, a failure, text that is empty once cleaned, and two more texts.
  // The failure emits an error and the empty text emits nothing, which leaves four events. Neither
  // uses up an id, so the lines get -1, -2 and -3.
  script.push_back(text({" Hello", " there."}));
  script.push_back(make_error("Transcription failed: Failed to run the encoder."));
  script.push_back(text({"[Music]"}));
  script.push_back(text({"second"}));
  script.push_back(text({"third"}));
  std::vector<SpeechSegment> segments;
  for (int i = 0; i < 5; ++i)
    segments.push_back(segment(i % 2 ? "Others" : "You", 17600, i * 1000, i * 1000 + 900));
  // The store would answer 99, a number that would stand out if the worker asked it with persist
  // off.
  auto run = run_worker(std::move(script), std::move(segments), false,
                        [](int) { return Result<int64_t>(99); });

  ASSERT_EQ(run.events.size(), 4u);
  EXPECT_EQ(run.events[0].first, "transcript:segment");
  EXPECT_EQ(
      run.events[0].second,
      R"({"id":-1,"session_id":"meeting-1","speaker":"You","text":"Hello there.","start_ms":0,"end_ms":900})");
  EXPECT_EQ(run.events[1].first, "capture:error");
  EXPECT_EQ(run.events[1].second, R"("Transcription failed: Failed to run the encoder.")");
  // This is the fourth segment, number 3 counting from 0, so its speaker is "Others".
  EXPECT_NE(run.events[2].second.find(R"("id":-2,)"), std::string::npos) << run.events[2].second;
  EXPECT_NE(run.events[2].second.find(R"("speaker":"Others")"), std::string::npos);
  EXPECT_NE(run.events[3].second.find(R"("id":-3,)"), std::string::npos);
  EXPECT_TRUE(run.stored.empty());  // persist off stores nothing
  EXPECT_TRUE(run.log->released);
}

std::vector<std::string> events_named(const WorkerRun& run, std::string_view name) {
  std::vector<std::string> payloads;
  for (const auto& [event, payload] : run.events)
    if (event == name) payloads.push_back(payload);
  return payloads;
}

TEST(TranscriptionWorker, StoredLinesUseRowIdsAndFailedInsertsFallBack) {
  std::vector<SpeechSegment> segments;
  for (int i = 0; i < 3; ++i) segments.push_back(segment("You", 20000, 10, 20));
  auto run = run_worker({}, std::move(segments), true, [](int call) -> Result<int64_t> {
    if (call < 2) return int64_t(41 + call);
    return make_error("database is locked");
  });
  auto lines = events_named(run, "transcript:segment");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"("id":41,)"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("id":42,)"), std::string::npos);
  EXPECT_NE(lines[2].find(R"("id":-3,)"), std::string::npos) << lines[2];
  EXPECT_EQ(run.stored[0], "meeting-1|You|ok|10-20");

  auto failing = run_worker({}, {segment("You", 100, 0, 5)}, true,
                            [](int) -> Result<int64_t> { return make_error("disk I/O error"); });
  lines = events_named(failing, "transcript:segment");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("id":-1,)"), std::string::npos);
}

// The store refuses while lines arrive: the first refusal is said at once, the lines are kept
// and written in spoken order, before the next line and, with nothing more said, on the timer.
TEST(TranscriptionWorker, LinesTheStoreRefusesAreKeptAndWrittenOnceItCanWrite) {
  struct Case {
    const char* name;
    int refusals;  // inserts refused before the store writes again
    int segments;
    std::vector<std::string> errors;
    std::size_t stored_rows;
  };
  const std::string not_saved =
      R"("The transcript is not being saved: database or disk is full. Its lines are kept and )"
      R"(saved when the store can write again.")";
  const std::vector<Case> cases = {
      {"written before the next line", 1, 3, {not_saved}, 3},
      {"written on the timer after the last line", 4, 2, {not_saved}, 2},
      {"still refused at the stop",
       1000,
       2,
       {not_saved, R"("2 lines of the transcript could not be saved: database or disk is full")"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerRun run;
    auto [tx, rx] = Channel<SpeechSegment>::create();
    std::mutex mutex;
    int calls = 0;
    std::vector<uint64_t> rows;
    InsertSegment insert = [&](const std::string&, const std::string&, const std::string&,
                               uint64_t start, uint64_t) -> Result<int64_t> {
      std::lock_guard lock(mutex);
      if (calls++ < c.refusals) return make_error("database or disk is full");
      rows.push_back(start);
      return int64_t(rows.size());
    };
    EmitEvent emit = [&](std::string_view name, const std::string& payload) {
      std::lock_guard lock(mutex);
      run.events.emplace_back(std::string(name), payload);
    };
    std::thread worker([&, rx = std::move(rx)]() mutable {
      run_transcription_worker(emit, std::make_unique<ScriptedDecoder>(Script{}, run.log),
                               std::move(rx), "meeting-1", true, insert,
                               std::chrono::milliseconds(20));
    });
    for (int i = 0; i < c.segments; ++i) ASSERT_TRUE(tx.send(segment("You", 100, i, i + 1)));
    // The timer's retries, with no line arriving, get the store's writes through.
    for (int i = 0; i < 200 && c.refusals < 10; ++i) {
      {
        std::lock_guard lock(mutex);
        if (rows.size() == c.stored_rows) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(rows.size(), c.stored_rows) << "before the stop";
    }
    tx.release();
    worker.join();
    std::vector<uint64_t> spoken;
    for (std::size_t i = 0; i < c.stored_rows; ++i) spoken.push_back(i);
    EXPECT_EQ(rows, spoken);
    EXPECT_EQ(events_named(run, "capture:error"), c.errors);
    EXPECT_EQ(events_named(run, "transcript:segment").size(), std::size_t(c.segments));
  }
}

TEST(UnsavedLines, KeepsUpToItsLimitAndCountsTheRestLost) {
  UnsavedLines lines(2);
  for (uint64_t i = 0; i < 5; ++i) lines.keep({"You", "line", i, i + 1});
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.lost(), 3u);
  std::vector<uint64_t> written;
  InsertSegment insert = [&](const std::string&, const std::string&, const std::string&,
                             uint64_t start, uint64_t) -> Result<int64_t> {
    written.push_back(start);
    return int64_t(1);
  };
  ASSERT_TRUE(lines.write("s", insert).ok());
  EXPECT_EQ(written, (std::vector<uint64_t>{0, 1}));
  EXPECT_TRUE(lines.empty());
}

TEST(TranscriptionWorker, ShortSegmentsArePaddedLongOnesPassedAsTheyAre) {
  // 17600 samples is the shortest length the decoder may see. The lengths here are well below it,
  // one below, empty and exact, and even the empty segment is decoded, as pure padding.
  std::vector<SpeechSegment> segments{segment("You", 8000, 0, 1), segment("You", 17599, 0, 1),
                                      segment("You", 0, 0, 1), segment("You", 17600, 0, 1)};
  auto run = run_worker({}, std::move(segments), false, [](int) { return Result<int64_t>(1); });
  EXPECT_EQ(run.log->sizes, (std::vector<size_t>{17600, 17600, 17600, 17600}));
  // The log keeps the last four samples of each decode, so zeros here show that padding goes after
  // the speech.
  EXPECT_EQ(run.log->tails[0], (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(run.log->tails[1], (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));  // exactly one zero
  EXPECT_EQ(run.log->tails[3], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(TranscriptionWorker, TranscribesEverythingQueuedBeforeItEnds) {
  std::vector<SpeechSegment> segments;
  for (int i = 0; i < 20; ++i) segments.push_back(segment("You", 17600, i, i + 1));
  // The channel is already closed when the worker starts, so closing must not discard what is
  // queued. The last id of -20 shows that no line was skipped.
  auto run = run_worker({}, std::move(segments), false, [](int) { return Result<int64_t>(1); });
  EXPECT_EQ(run.events.size(), 20u);
  EXPECT_NE(run.events.back().second.find(R"("id":-20,)"), std::string::npos);
}

}  // namespace
}  // namespace dravik
