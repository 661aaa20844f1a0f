#include <gtest/gtest.h>

#include <fstream>

#include "app/command_groups.h"
#include "support/command_group_fixture.h"

namespace dravik {
namespace {

using testing::Reply;

const std::string kIdle =
    R"({"active":false,"session_id":"","mic":false,"system":false,"started_at":0,)"
    R"("mic_recording":false,"system_recording":false})";

// The capture and model command groups, called the way the dispatcher calls them. No test here
// reaches an audio device or the network.
class CaptureModelCommands : public testing::CommandGroupFixture {
 protected:
  CaptureModelCommands() {
    register_capture_commands(m_table);
    register_model_commands(m_table);
    // The first two null pointers are the HTTP client and the store; the commands must give the
    // answers below without either.
    m_state =
        std::make_shared<AppState>(m_dir.path(), nullptr, nullptr, default_settings(), nullptr);
  }

  Reply call(const std::string& command, const std::string& args_json) {
    auto args = read_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    // Arguments that do not parse have already failed the test above; the empty object only lets
    // the call go on without a value to read.
    auto answer = run(command, args.ok() ? args.release_value() : Json::object());
    if (!answer) {
      ADD_FAILURE() << command << " did not answer";
      return {};
    }
    // The count catches a command that answers more than once, which the text alone would not
    // show.
    EXPECT_EQ(answer->count, 1) << command;
    return {answer->ok, answer->text};
  }

  size_t events_named(const std::string& name) {
    size_t n = 0;
    for (const auto& event : m_shell.events()) n += event.name == name;
    return n;
  }
};

TEST_F(CaptureModelCommands, CaptureStartRefusalsReachTheInterfaceUnchanged) {
  // The rows also fix the order of the checks: the third has neither consent nor a source and is
  // refused for consent, so that is tested before the sources. The fourth passes the record as an
  // object with named fields instead of an array, and it is read just the same.
  const std::vector<std::pair<std::string, Reply>> cases{
      {R"({"options":["s1",true,false,true]})",
       {false,
        "invalid args `options` for command `capture_start`: invalid length 4, expected struct "
        "CaptureOptions with 5 elements"}},
      {R"({})",
       {false,
        "invalid args `options` for command `capture_start`: command capture_start missing "
        "required key options"}},
      {R"({"options":["s1",false,false,true,false]})",
       {false, "Capture needs your confirmation that recording and transcription are permitted."}},
      {R"({"options":{"session_id":"s1","mic":false,"system":false,"persist":true,"consent":true}})",
       {false, "Choose at least one audio source."}},
      // The default model base.en is not downloaded in a fresh data folder.
      {R"({"options":["s1",true,false,true,true]})",
       {false, "Speech model not downloaded yet. Download one in Settings > Transcription."}},
  };
  for (const auto& [args, reply] : cases) EXPECT_EQ(call("capture_start", args), reply) << args;
  m_state->settings.with([](Settings& s) { s.whisper_model = "tiny"; });
  EXPECT_EQ(call("capture_start", R"({"options":["s1",true,false,true,true]})"),
            (Reply{false, "Unknown speech model: tiny"}));
  EXPECT_EQ(events_named("capture:state"), 0u);
  // A refusal leaves no capture object in the state.
  EXPECT_EQ(m_state->capture.copy(), nullptr);
}

TEST_F(CaptureModelCommands, StopWhileIdlePublishesTheIdleState) {
  EXPECT_EQ(call("capture_status", "{}"), (Reply{true, kIdle}));
  EXPECT_EQ(events_named("capture:state"), 0u);  // status sends nothing
  EXPECT_EQ(call("capture_stop", "{}"), (Reply{true, kIdle}));
  auto events = m_shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "capture:state");
  EXPECT_EQ(events[0].payload_json, kIdle);
}

TEST_F(CaptureModelCommands, ModelListAndDelete) {
  std::filesystem::create_directories(m_dir.path() / "models");
  // One byte is enough: small is listed as installed because ggml-small.bin exists, and the 466 MB
  // shown for it does not come from the file.
  std::ofstream(m_dir.path() / "models/ggml-small.bin") << "x";
  auto listed = call("model_list", "{}");
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(
      listed.text,
      R"([{"name":"tiny.en","size_mb":75,"installed":false},{"name":"base.en","size_mb":142,"installed":false},)"
      R"({"name":"small.en","size_mb":466,"installed":false},{"name":"base","size_mb":142,"installed":false},)"
      R"({"name":"small","size_mb":466,"installed":true},{"name":"medium","size_mb":1500,"installed":false}])");
  EXPECT_EQ(call("model_delete", R"({"name":"small"})"), (Reply{true, "null"}));
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "models/ggml-small.bin"));
  EXPECT_EQ(call("model_delete", R"({"name":"small"})"), (Reply{true, "null"}));  // already gone
  // Deleting a listed model that is absent succeeds, but a name outside the list is an error.
  EXPECT_EQ(call("model_delete", R"({"name":"tiny"})"),
            (Reply{false, "Unknown speech model: tiny"}));
  EXPECT_EQ(call("model_delete", R"({"name":7})"),
            (Reply{false,
                   "invalid args `name` for command `model_delete`: invalid type: integer `7`, "
                   "expected a string"}));
}

TEST_F(CaptureModelCommands, ModelDownloadRefusesUnknownNamesBeforeAnyRequest) {
  // The list has tiny.en but no tiny, and the refusal comes before the models folder is created.
  EXPECT_EQ(call("model_download", R"({"name":"tiny"})"),
            (Reply{false, "Unknown speech model: tiny"}));
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "models"));
  // This state has no HTTP client: a known name gets as far as the request.
  EXPECT_EQ(call("model_download", R"({"name":"base.en"})"),
            (Reply{false, "Download failed: the network client is not available"}));
  EXPECT_EQ(call("model_download", R"({})"),
            (Reply{false,
                   "invalid args `name` for command `model_download`: command model_download "
                   "missing required key name"}));
}

}  // namespace
}  // namespace dravik
