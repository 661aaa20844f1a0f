#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/command_table.h"
#include "core/runtime.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik::testing {

// One command group registered into m_table and called directly, immediate or asynchronous,
// on a recording shell. The test registers its groups and sets m_state.
class CommandGroupFixture : public ::testing::Test {
 protected:
  // The command's answer, or nothing when it is not registered or never answers in `timeout`.
  std::optional<Answer> run(const std::string& command, Json args,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const CommandTable::Entry* entry = m_table.find(command);
    if (!entry) {
      ADD_FAILURE() << command << " is not registered";
      return std::nullopt;
    }
    AnswerBox box;
    InvokeMessage message = make_call(command, std::move(args), box);
    if (entry->kind == CommandKind::Immediate) {
      entry->immediate(m_shell, *m_state, message);
    } else {
      m_runtime.spawn(entry->async(m_shell, *m_state, std::move(message)));
    }
    return box.wait(timeout);
  }

  TempDir m_dir;
  RecordingShell m_shell;
  Runtime m_runtime;
  CommandTable m_table;
  std::shared_ptr<AppState> m_state;
};

}  // namespace dravik::testing
