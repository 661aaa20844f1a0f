/*
 * Points the process at a bus address that leads nowhere and checks that an unreachable keyring is
 * reported as an error of its own, not as a missing key. The first test calls the key functions
 * directly; the second sends commands through a Dispatcher and reads their answers from an
 * AnswerBox. Both compare with one shared message prefix, because the rest of the text is the
 * system's own detail.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/key_store.h"
#include "net/http_client.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

// This process never reaches a session bus, so the keyring cannot be opened.
class NoKeyring : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the address is in place before a key call is
  // made. The last argument makes setenv replace an address inherited from the desktop session.
  static void SetUpTestSuite() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dravik/bus", 1);
  }
};

// What is missing first, then the system's detail.
const std::string kUnavailable =
    "The system keyring is not available: no D-Bus session is running (Could not connect: ";

// rfind with position 0 is a starts-with check: it yields 0 if the text begins with the prefix and
// npos otherwise.
TEST_F(NoKeyring, SavingDeletingAndReadingSayWhy) {
  auto set = set_api_key("anthropic", "sk-never-stored");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().message().rfind(kUnavailable, 0), 0u) << set.error().message();
  // The key must not leak into an error text that may be shown or logged.
  EXPECT_EQ(set.error().message().find("sk-never-stored"), std::string::npos);
  auto removed = delete_api_key("openai");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().message().rfind(kUnavailable, 0), 0u);
  auto read = get_api_key("anthropic");
  ASSERT_FALSE(read.ok()) << "an unreachable keyring is no missing key";
  EXPECT_EQ(read.error().message().rfind(kUnavailable, 0), 0u) << read.error().message();
  EXPECT_FALSE(api_key_hint("anthropic").ok());
  // The empty key and the unknown provider are still told apart first.
  EXPECT_EQ(set_api_key("anthropic", " ").error().message(), "API key is empty");
  EXPECT_EQ(set_api_key("x", "k").error().message(), "Unknown AI provider: x");
}

TEST_F(NoKeyring, CommandsSayTheKeyringCannotBeReached) {
  testing::TempDir data;
  // The store is null here, so these commands have to answer from the keyring failure alone.
  auto state = std::make_shared<AppState>(data.path(), HttpClient::create().release_value(),
                                          nullptr, default_settings(), nullptr);
  testing::RecordingShell shell;
  Dispatcher dispatcher(shell, build_command_table(), [&] { return state; });
  struct Case {
    const char* command;
    Json args;
    bool ok;
    std::string text;  // a prefix for the keychain text
  };
  const Case cases[] = {
      {"key_status", {{"provider", "anthropic"}}, false, kUnavailable},
      {"key_hint", {{"provider", "anthropic"}}, false, kUnavailable},
      {"key_set", {{"provider", "anthropic"}, {"key", "sk-1"}}, false, kUnavailable},
      {"key_delete", {{"provider", "openai"}}, false, kUnavailable},
      {"ai_stream",
       {{"request", {{"request_id", "r"}, {"tier", "fast"}, {"messages", Json::array()}}}},
       false,
       kUnavailable},
  };
  for (const auto& c : cases) {
    testing::AnswerBox box;
    auto message = testing::make_call(c.command, c.args, box);
    ASSERT_TRUE(dispatcher.invoke(message));
    auto answer = box.wait();
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(answer->ok, c.ok) << c.command;
    EXPECT_EQ(answer->text.rfind(c.text, 0), 0u) << c.command << ": " << answer->text;
  }
}

}  // namespace
}  // namespace dravik
