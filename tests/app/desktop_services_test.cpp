#include <gtest/gtest.h>

#include <chrono>

#include "core/json.h"
#include "support/app_fixture.h"
#include "system/service_env.h"

namespace dravik {
namespace {

using dravik::testing::AnswerBox;
using dravik::testing::make_call;

using DesktopServices = dravik::testing::AppFixture;

TEST_F(DesktopServices, ScreenshotUnderXvfbWithThePrivacyBracket) {
  DRAVIK_REQUIRE_SERVICE(std::getenv("DISPLAY"), "an X server");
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
