#include <gtest/gtest.h>

#include <chrono>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "core/json.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using dravik::testing::AnswerBox;
using dravik::testing::make_call;
using dravik::testing::RecordingShell;
using dravik::testing::TempDir;

bool required() {
  const char* value = std::getenv("DRAVIK_REQUIRE_SERVICES");
  return value && std::string(value) == "1";
}

#define NEED(available, what)                                  \
  do {                                                         \
    if (!(available)) {                                        \
      if (required()) FAIL() << what << " is missing";         \
      GTEST_SKIP() << what << " is missing";                   \
    }                                                          \
  } while (0)

class DesktopServices : public ::testing::Test {
 protected:
  DesktopServices()
      : state(std::make_shared<AppState>(data.path(), nullptr, nullptr, default_settings(), nullptr)),
        dispatcher(shell, build_command_table(), [this] { return state; }) {
    shell.add_window("main");
    shell.add_window("assistant");
  }

  TempDir data;
  RecordingShell shell;
  std::shared_ptr<AppState> state;
  Dispatcher dispatcher;
};

TEST_F(DesktopServices, ScreenshotUnderXvfbWithThePrivacyBracket) {
  NEED(std::getenv("DISPLAY"), "an X server");
  state->settings.with([](Settings& settings) { settings.hide_from_capture = true; });
  AnswerBox box;
  InvokeMessage message = make_call("screenshot_capture", Json::object(), box);
  ASSERT_TRUE(dispatcher.invoke(message));
  auto answer = box.wait();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->ok) << answer->text;
  auto text = read_json(answer->text);
  ASSERT_TRUE(text.ok() && text.value().is_string());
  EXPECT_TRUE(text.value().get<std::string>().starts_with("/9j/")) << "not a JPEG";
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"set_content_protected main on", "set_content_protected assistant on",
                                                      "set_content_protected main on",
                                                      "set_content_protected assistant on"}));
}

}  // namespace
}  // namespace dravik
