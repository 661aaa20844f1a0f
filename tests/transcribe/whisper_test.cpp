/*
 * Runs the real whisper library on a tiny generated model: loading, decoding several segments with
 * one state, and the errors for missing or damaged files. The model is written once for the suite
 * and then only read, so the tests can run in any order. Its weights are random, so the tests
 * check that decoding succeeds and never what text comes out. Damaged files are loaded in a child
 * process, which reports its outcome through a pipe.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>

#include "support/temp_dir.h"
#include "transcribe/speech_model.h"
#include "whisper_test_model.h"

namespace dravik {
namespace {

// One generated model for the whole suite: writing it takes a moment, loading it ~30 ms.
class WhisperModelTest : public ::testing::Test {
 protected:
  // Static because each test gets its own fixture object, while the folder and the model path must
  // outlast them all.
  static void SetUpTestSuite() {
    s_dir = new testing::TempDir();
    s_model = s_dir->path() / "ggml-test.bin";
    ASSERT_EQ(tools::write_test_model(s_model), "");
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  // A function that returns a value can't use ASSERT, so a failed load is recorded here and comes
  // back as null. Callers must check the pointer before using it.
  static std::unique_ptr<SpeechModel> load(const std::string& language = "en") {
    auto model = SpeechModel::load(s_model, language, 2);
    EXPECT_TRUE(model.ok()) << (model.ok() ? "" : model.error().message());
    return model.ok() ? model.release_value() : nullptr;
  }
  static inline testing::TempDir* s_dir = nullptr;
  static inline std::filesystem::path s_model;
};

// The same seed gives the same samples on each run, so a failure can be repeated.
std::vector<float> noise(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-0.3f, 0.3f);
  std::vector<float> out(n);
  for (auto& x : out) x = value(random);
  return out;
}

TEST_F(WhisperModelTest, LoadsAndMapsTheLanguageSetting) {
  // Only the exact strings "" and "auto" mean that the language is to be detected. Another case or
  // a leading space makes it an ordinary language value, kept unchanged.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"", std::nullopt},
      {"auto", std::nullopt},
      {"en", "en"},
      {"Auto", "Auto"},
      {" auto", " auto"}};
  for (const auto& [setting, expected] : cases) {
    auto model = load(setting);
    ASSERT_TRUE(model) << setting;
    EXPECT_EQ(model->language(), expected) << "'" << setting << "'";
    EXPECT_NE(model->context(), nullptr);
    EXPECT_NE(model->state(), nullptr);
    EXPECT_EQ(model->n_threads(), 2);
  }
  // A count of 0 gives the default of 4, small counts pass unchanged and 16 is cut to 8.
  EXPECT_EQ(speech_thread_count(0), 4);
  EXPECT_EQ(speech_thread_count(1), 1);
  EXPECT_EQ(speech_thread_count(6), 6);
  EXPECT_EQ(speech_thread_count(16), 8);
}

TEST_F(WhisperModelTest, OneStateDecodesSegmentAfterSegment) {
  auto model = load("en");
  ASSERT_TRUE(model);
  whisper_state* state = model->state();
  for (unsigned i = 0; i < 3; ++i) {
    // The lengths are 17600, 8000 and 23600 samples, so a short segment falls between two longer
    // ones on the same state.
    auto text = transcribe_segment(*model, noise(i == 1 ? 8000 : 17600 + i * 3000, i));
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_EQ(model->state(), state);  // nothing reloaded between segments
  }
  // Detection of the language works on this English-only model too.
  auto detect = load("auto");
  ASSERT_TRUE(detect);
  EXPECT_TRUE(transcribe_segment(*detect, noise(17600, 9)).ok());
}

TEST_F(WhisperModelTest, LoadErrorsNameTheStep) {
  testing::TempDir dir;
  // A file that is absent gets advice for the user, while one that exists but can't be read as a
  // model gets the library's failure.
  auto missing = SpeechModel::load(dir.path() / "ggml-base.en.bin", "en");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "Speech model not downloaded yet. Download one in Settings > Transcription.");
  std::ofstream(dir.path() / "text.bin") << "this is not a model";
  auto not_model = SpeechModel::load(dir.path() / "text.bin", "en");
  ASSERT_FALSE(not_model.ok());
  EXPECT_EQ(not_model.error().message(),
            "Could not load speech model: Failed to create a new whisper context.");
}

// Runs the loader in a child under a 2 GiB address-space limit: some damaged files make the
// library abort or allocate without bound, which must not take the test runner with it.
// Returns "error: <text>", "loaded", or how the child died.
std::string load_in_child(const std::filesystem::path& path) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    // Soft and hard limit are both 2147483648 bytes and are set before the load, so they bind the
    // child alone.
    rlimit limit{2ull << 30, 2ull << 30};
    ::setrlimit(RLIMIT_AS, &limit);
    auto model = SpeechModel::load(path, "en", 1);
    const std::string out = model.ok() ? "loaded" : "error: " + model.error().message();
    (void)!::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[512];
  ssize_t n;
  // Reading ends when the last write end is closed, which is why the parent closes its own copy
  // first. Emptying the pipe before waiting also keeps a child from blocking on a full pipe while
  // the parent waits for it.
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal outranks whatever was written. A child that exits by itself without writing gives an
  // empty string, which the caller's prefix check rejects.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return out;
}

TEST_F(WhisperModelTest, DamagedModelsFailCleanly) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow memory, far beyond the
  // limit set in the child.
  GTEST_SKIP() << "the address-space limit cannot be combined with AddressSanitizer";
#endif
  std::ifstream in(s_model, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Overwrites one 4-byte header field. The magic is at 0 and field k of the list in
  // write_test_model at 4 + 4k, so the state size (k = 2) is at 12 and ftype (k = 10) at 44. The
  // mel count follows at 48.
  auto patched = [&](size_t offset, int32_t value) {
    std::string copy = bytes;
    std::memcpy(copy.data() + offset, &value, 4);
    return copy;
  };
  // The cuts depend on the generated layout. The fields up to ftype end at byte 48, the vocabulary
  // starts at 64376 and the tensors at 555172, so 30, 100000 and half the file each land in the
  // part they name. Changing the generator can move them.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"empty", ""},
      {"magic only", bytes.substr(0, 4)},
      {"bad magic", patched(0, 0x12345678)},
      {"cut in the header", bytes.substr(0, 30)},
      {"cut in the vocabulary", bytes.substr(0, 100000)},
      {"cut in the tensors", bytes.substr(0, bytes.size() / 2)},
      {"last byte missing", bytes.substr(0, bytes.size() - 1)},
      {"huge vocabulary", patched(4, 0x7fffffff)},
      {"negative state", patched(12, -32)},
      {"zero heads", patched(16, 0)},
      {"huge mel filters", patched(48, 0x7fffffff)},
      {"bad ftype", patched(44, 77)},
  };
  testing::TempDir dir;
  for (const auto& [name, content] : cases) {
    const auto path = dir.path() / "damaged.bin";
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the child opens it. Truncating matters because all cases share one path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    const std::string outcome = load_in_child(path);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that "loaded" and "killed by signal 6" both fail.
    EXPECT_EQ(outcome.rfind("error: Could not load speech model: ", 0), 0u)
        << name << ": " << outcome;
  }
}

}  // namespace
}  // namespace dravik
