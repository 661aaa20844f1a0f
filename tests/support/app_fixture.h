#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik::testing {

// The whole command table behind a dispatcher, on a recording shell with the two windows and
// a state over a fresh data folder (no store, no client, default settings). Tests may replace
// `state`: the dispatcher looks it up on every call.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture()
      : state(std::make_shared<AppState>(data.path(), nullptr, nullptr, default_settings(), nullptr)),
        dispatcher(shell, build_command_table(), [this] { return state; }) {
    shell.add_window("main");
    shell.add_window("assistant");
  }

  // Invokes `command` and waits for its answer, which may come from another thread.
  Answer call(const std::string& command, Json args = Json::object()) {
    AnswerBox box;
    InvokeMessage message = make_call(command, std::move(args), box);
    EXPECT_TRUE(dispatcher.invoke(message)) << command;
    auto answer = box.wait();
    EXPECT_TRUE(answer) << command << " never answered";
    return answer.value_or(Answer{});
  }

  TempDir data;
  RecordingShell shell;
  std::shared_ptr<AppState> state;
  Dispatcher dispatcher;
};

}  // namespace dravik::testing
