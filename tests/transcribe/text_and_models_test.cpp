#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"
#include "transcribe/capture_types.h"
#include "transcribe/speech_models.h"
#include "transcribe/transcript_text.h"

namespace dravik {
namespace {

TEST(TranscriptText, DropsBracketsAndCollapsesWhiteSpace) {
  struct Case {
    std::vector<std::string> pieces;
    std::string text;
  };
  // One depth count shared by both kinds of bracket explains the first rows. In "[a (b] c) d" the
  // depth goes 1, 2, 1, 0, so "c" is still inside and only "d" stays. A closing bracket at depth 0
  // is dropped on its own, and an opening one that is never closed swallows the rest. Pieces are
  // joined with nothing between them, so a word split as "Hel", "lo" stays whole.
  const std::vector<Case> cases{
      {{"[Music] Hello (laughs) world"}, "Hello world"},
      {{"a ] b"}, "a b"},
      {{"[a (b] c) d"}, "d"},
      {{"(unfinished thought"}, ""},
      {{"[BLANK_AUDIO]"}, ""},
      {{"  two   words \n"}, "two words"},
      {{" Hello", " there."}, "Hello there."},
      {{"Hel", "lo"}, "Hello"},
      {{"x\u00a0y\u3000z\u2028w\tv"}, "x y z w v"},
      {{"caf\xc3\xa9"}, "caf\u00e9"},
      {{"bad\xff byte"}, "bad\ufffd byte"},
      {{"cut \xe2\x82"}, "cut \ufffd"},          // truncated sequence at the end of a piece
      {{"\xed\xa0\x80"}, "\ufffd\ufffd\ufffd"},  // encoded surrogate: each byte invalid
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The bar before each piece keeps the split visible in a failure: "|Hel|lo" rather than
    // "Hello".
    for (const auto& p : c.pieces) joined += "|" + p;
    EXPECT_EQ(clean_transcript_text(c.pieces), c.text) << joined;
  }
}

TEST(SpeechModels, PathsAreFixedByTheTable) {
  auto path = model_path("/data", "small.en");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), std::filesystem::path("/data/models/ggml-small.en.bin"));
  // Names must match the table exactly, in case and in spaces, so a name such as "../base" can't
  // lead out of the models folder. The error repeats the name as given, even when it is empty.
  for (const char* name :
       {"tiny", "large", "Base", " base", "base ", "", "../base", "base.en/../x"}) {
    auto bad = model_path("/data", name);
    ASSERT_FALSE(bad.ok()) << name;
    EXPECT_EQ(bad.error().message(), std::string("Unknown speech model: ") + name);
  }
}

TEST(SpeechModels, ListShowsInstalledFilesOnly) {
  testing::TempDir dir;
  // Packs name and state into one string, "small+" or "small-", so a single comparison covers
  // order, names and flags.
  auto names = [](const std::vector<ModelInfo>& models) {
    std::vector<std::string> out;
    for (const auto& m : models) out.push_back(m.name + (m.installed ? "+" : "-"));
    return out;
  };
  EXPECT_EQ(names(list_models(dir.path())),
            (std::vector<std::string>{"tiny.en-", "base.en-", "small.en-", "base-", "small-",
                                      "medium-"}));
  std::filesystem::create_directories(dir.path() / "models");
  // A download in progress has a different ending, so "base" must still be listed as missing.
  std::ofstream(dir.path() / "models/ggml-base.part") << "partial";
  std::ofstream(dir.path() / "models/ggml-small.bin") << "x";
  std::filesystem::create_directories(dir.path() /
                                      "models/ggml-medium.bin");  // anything present counts
  EXPECT_EQ(names(list_models(dir.path())),
            (std::vector<std::string>{"tiny.en-", "base.en-", "small.en-", "base-", "small+",
                                      "medium+"}));
  // The first 52 characters are the opening bracket, the whole first object, the comma and the
  // next brace, enough to fix key order and separators.
  EXPECT_EQ(model_list_json(list_models(dir.path())).substr(0, 52),
            R"([{"name":"tiny.en","size_mb":75,"installed":false},{)");
  // An unreadable data folder is no error either.
  EXPECT_EQ(list_models("/proc/nonexistent/\x01").size(), 6u);
}

TEST(SpeechModels, DeleteRemovesOnlyTableFiles) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "models");
  std::ofstream(dir.path() / "models/ggml-base.bin") << "x";
  EXPECT_TRUE(delete_model(dir.path(), "small").ok());  // absent is fine
  EXPECT_TRUE(delete_model(dir.path(), "base").ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "models/ggml-base.bin"));
  auto unknown = delete_model(dir.path(), "tiny");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Unknown speech model: tiny");
  // A directory in the file's place is not removed: the system's text comes back.
  std::filesystem::create_directories(dir.path() / "models/ggml-medium.bin");
  // std::filesystem::remove would delete this empty directory, so the expected refusal rules out a
  // plain switch to it. 21 is EISDIR on Linux.
  auto busy = delete_model(dir.path(), "medium");
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error().message(), "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "models/ggml-medium.bin"));
}

TEST(CaptureOptionsReader, ReadsObjectAndArrayForms) {
  // The unknown key "extra" must be ignored, while the array form below goes by position and takes
  // exactly five elements.
  auto object = capture_options_from_value(Json::parse(
      R"({"session_id":"m1","mic":true,"system":false,"persist":true,"consent":true,"extra":1})"));
  ASSERT_TRUE(object.ok()) << object.error().message();
  EXPECT_EQ(object.value().session_id, "m1");
  EXPECT_TRUE(object.value().mic);
  EXPECT_FALSE(object.value().system);
  auto array = capture_options_from_value(Json::parse(R"(["s1",true,false,true,true])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array.value().session_id, "s1");
  EXPECT_TRUE(array.value().persist);

  // Each row holds one mistake, so the expected text doesn't depend on which of several problems
  // is found first.
  const std::vector<std::pair<std::string, std::string>> failures{
      {R"(["s1",true,false,true])",
       "invalid length 4, expected struct CaptureOptions with 5 elements"},
      {R"(["s1",true,false,true,true,true])", "invalid length 6, expected fewer elements in array"},
      {R"("text")", "invalid type: string \"text\", expected struct CaptureOptions"},
      {R"(null)", "invalid type: null, expected struct CaptureOptions"},
      {R"({"session_id":"a","mic":true,"system":true,"persist":true})", "missing field `consent`"},
      {R"({"session_id":1,"mic":true,"system":true,"persist":true,"consent":true})",
       "invalid type: integer `1`, expected a string"},
      {R"({"session_id":"a","mic":"yes","system":true,"persist":true,"consent":true})",
       "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [text, message] : failures) {
    auto result = capture_options_from_value(Json::parse(text));
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error().message(), message) << text;
  }
}

TEST(CaptureStateJson, KeepsItsKeyOrder) {
  EXPECT_EQ(capture_state_json({}),
            R"({"active":false,"session_id":"","mic":false,"system":false,"started_at":0,)"
            R"("mic_recording":false,"system_recording":false})");
  EXPECT_EQ(capture_state_json({true, "m\"1", true, false, 1700000000123, false, false}),
            R"({"active":true,"session_id":"m\"1","mic":true,"system":false,)"
            R"("started_at":1700000000123,"mic_recording":false,"system_recording":false})");
}

}  // namespace
}  // namespace dravik
