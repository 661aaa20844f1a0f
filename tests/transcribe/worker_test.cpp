/*
 * Drives the transcription worker with a scripted decoder in place of the speech library and
 * checks the events it emits, the lines it stores and the samples it decodes. run_worker queues
 * all segments and closes the channel before the worker thread starts, so each run handles a fixed
 * backlog and ends by itself. The results are read only after the thread is joined, which is why
 * the vectors need no lock.
 */
#include <gtest/gtest.h>

#include <thread>

#include "scripted_decoder.h"
#include "transcribe/transcription_worker.h"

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

TEST(TranscriptionWorker, StoredLinesUseRowIdsAndFailedInsertsFallBack) {
  std::vector<SpeechSegment> segments;
  for (int i = 0; i < 3; ++i) segments.push_back(segment("You", 20000, 10, 20));
  // The empty script makes each decode answer "ok". The first two inserts return 41 and 42 and the
  // third fails.
  auto run = run_worker({}, std::move(segments), true, [](int call) -> Result<int64_t> {
    if (call < 2) return int64_t(41 + call);
    return make_error("database is locked");
  });
  ASSERT_EQ(run.events.size(), 3u);
  EXPECT_NE(run.events[0].second.find(R"("id":41,)"), std::string::npos);
  EXPECT_NE(run.events[1].second.find(R"("id":42,)"), std::string::npos);
  // The fallback is -3, not -1, so lines that were stored advance the countdown too. A failed
  // insert costs the row id but not the line, which is still shown.
  EXPECT_NE(run.events[2].second.find(R"("id":-3,)"), std::string::npos) << run.events[2].second;
  EXPECT_EQ(run.stored[0], "meeting-1|You|ok|10-20");

  // When the very first insert fails, the countdown starts at -1.
  auto failing = run_worker({}, {segment("You", 100, 0, 5)}, true,
                            [](int) -> Result<int64_t> { return make_error("disk I/O error"); });
  ASSERT_EQ(failing.events.size(), 1u);
  EXPECT_NE(failing.events[0].second.find(R"("id":-1,)"), std::string::npos);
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
