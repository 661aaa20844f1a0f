#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_handler.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"

namespace dravik {
namespace {

using dravik::testing::AnswerBox;
using dravik::testing::make_call;
using dravik::testing::RecordingShell;

std::shared_ptr<AppState> make_state() {
  return std::make_shared<AppState>("/nonexistent", nullptr, nullptr, default_settings(), nullptr);
}

Task failing_blocking(Shell&, AppState&, InvokeMessage message) {
  auto work = []() -> std::string { throw std::runtime_error("disk \"gone\""); };
  auto outcome = co_await blocking(work);
  if (outcome.ok()) reply_value(message, write_json(outcome.value()));
  else reply_error(message, outcome.error().message());
}

Task reads_its_own_arguments(Shell&, AppState&, InvokeMessage message) {
  auto name = read_text_arg(message, "name");
  if (!name.ok()) co_return reply_error(message, name.error().message());
  auto work = [text = name.value()] { return text + "!"; };
  auto echoed = co_await blocking(work);
  reply_value(message, write_json(echoed.value()));
}

Task throws_after_a_wait(Shell&, AppState&, InvokeMessage message) {
  co_await sleep_for(std::chrono::milliseconds(1));
  throw std::runtime_error("unexpected");
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    // The core group plus test commands under names the core group leaves free.
    CommandTable table;
    register_core_commands(table);
    table.add_async("update_check", failing_blocking);
    table.add_async("model_download", reads_its_own_arguments);
    table.add_async("sharing_status", throws_after_a_wait);
    table.add_immediate("ai_cancel", [](Shell&, AppState&, InvokeMessage&) { throw std::runtime_error("oops"); });
    dispatcher = std::make_shared<Dispatcher>(shell, std::move(table), [this] { return state; }, runtime);
  }

  RecordingShell shell;
  Runtime runtime;
  std::shared_ptr<AppState> state = make_state();
  std::shared_ptr<Dispatcher> dispatcher;
};

TEST_F(DispatcherTest, NamesMatchExactlyOrTheShellAnswersNotFound) {
  CommandHandler handler = make_command_handler(dispatcher);
  struct Case {
    std::string name;
    bool ok;
    std::string answer;
  };
  const Case cases[] = {
      {"app_info", true, R"({"version":"1.0.3","os":"linux","arch":"x86_64"})"},
      {"Settings_get", false, "Command Settings_get not found"},
      {"settings_get ", false, "Command settings_get  not found"},
      {"settings", false, "Command settings not found"},
      {"", false, "Command  not found"},
      {"open_logs_folder", false, "Command open_logs_folder not found"},  // not served by this build's table
  };
  for (const auto& c : cases) {
    std::vector<std::pair<bool, std::string>> answers;
    Invocation call;
    call.window_label = "main";
    call.command = c.name;
    call.reply = [&](bool ok, std::string text) { answers.emplace_back(ok, std::move(text)); };
    handler(shell, std::move(call));
    ASSERT_EQ(answers.size(), 1u) << c.name;
    EXPECT_EQ(answers[0].first, c.ok) << c.name;
    EXPECT_EQ(answers[0].second, c.answer) << c.name;
  }
}

TEST_F(DispatcherTest, CommandsThatNeedTheStateWaitForSetUp) {
  state.reset();
  AnswerBox box, info;
  auto call = make_call("settings_get", Json::object(), box);
  EXPECT_TRUE(dispatcher->invoke(call));
  EXPECT_EQ(box.get().text, kStateNotReadyText);
  EXPECT_FALSE(box.get().ok);
  auto app = make_call("app_info", Json::object(), info);
  EXPECT_TRUE(dispatcher->invoke(app));
  EXPECT_TRUE(info.get().ok);
}

TEST_F(DispatcherTest, AsynchronousCommandsAnswerFromTheirTask) {
  AnswerBox failed;
  auto call = make_call("update_check", Json::object(), failed);
  EXPECT_TRUE(dispatcher->invoke(call));
  auto answer = failed.wait();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_TRUE(answer->text.starts_with("task ")) << answer->text;
  EXPECT_TRUE(answer->text.ends_with(R"( panicked with message "disk \"gone\"")")) << answer->text;

  AnswerBox echoed, refused;
  auto good = make_call("model_download", Json::parse(R"({"name":"tiny"})"), echoed);
  auto bad = make_call("model_download", Json::parse(R"({"name":3})"), refused);
  EXPECT_TRUE(dispatcher->invoke(good));
  EXPECT_TRUE(dispatcher->invoke(bad));
  EXPECT_EQ(echoed.wait()->text, "\"tiny!\"");
  EXPECT_EQ(refused.wait()->text,
            "invalid args `name` for command `model_download`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(echoed.get().count, 1);
}

TEST_F(DispatcherTest, AFailingHandlerStillAnswersOnce) {
  AnswerBox box;
  auto call = make_call("ai_cancel", Json::object(), box);
  EXPECT_TRUE(dispatcher->invoke(call));
  EXPECT_EQ(box.get().text, "Command ai_cancel failed: oops");
  EXPECT_EQ(box.get().count, 1);

  AnswerBox later;
  auto task = make_call("sharing_status", Json::object(), later);
  EXPECT_TRUE(dispatcher->invoke(task));
  auto answer = later.wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "Command sharing_status failed");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(later.get().count, 1);
}

TEST(CommandTable, TheWholeBuildRegistersEachCommandOnceWithItsKind) {
  CommandTable table = build_command_table();  // aborts on a duplicate or a wrong kind
  for (const char* name : {"settings_get", "settings_set", "claim_auto_answer", "diag_recent", "diag_report", "app_info"}) {
    EXPECT_NE(table.find(name), nullptr) << name;
  }
}

TEST(CommandTable, KnowsTheKindOfEveryInterfaceCommand) {
  EXPECT_EQ(command_kind("settings_set"), CommandKind::Immediate);
  EXPECT_EQ(command_kind("ai_stream"), CommandKind::Async);
  EXPECT_EQ(command_kind("update_check"), CommandKind::Async);
  EXPECT_EQ(command_kind("assistant_click_through_get"), CommandKind::Immediate);
  EXPECT_EQ(command_kind("settings_get "), std::nullopt);
}

TEST(CommandTableDeathTest, WiringMistakesStopAtOnce) {
  auto noop = [](Shell&, AppState&, InvokeMessage&) {};
  EXPECT_DEATH(CommandTable().add_immediate("settings_gets", noop), "is not a command");
  EXPECT_DEATH(CommandTable().add_immediate("ai_stream", noop), "wrong kind");
  EXPECT_DEATH(
      {
        CommandTable table;
        table.add_immediate("ai_cancel", noop);
        table.add_immediate("ai_cancel", noop);
      },
      "twice");
}

}  // namespace
}  // namespace dravik
