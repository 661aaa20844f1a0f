#include "app/key_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/keyring_support.h"
#include "core/child_process.h"
#include "core/diag_log.h"
#include "support/command_output.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

using testing::keyring_running;

// Stores a secret the way another program would, with the command-line tool.
void store_from_outside(const std::string& account, const std::string& secret) {
  testing::TempDir dir;
  auto input = dir.path() / "secret";
  std::ofstream(input) << secret;
  std::string command = "secret-tool store --label outside service com.dravik.app account " +
                        account + " < '" + input.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// The secrets the keyring holds under a provider entry's attributes, in any collection.
std::vector<std::string> stored_secrets(const std::string& account) {
  std::istringstream listing(
      testing::run_command("secret-tool search --all service com.dravik.app account " + account));
  std::vector<std::string> secrets;
  for (std::string line; std::getline(listing, line);)
    if (line.rfind("secret = ", 0) == 0) secrets.push_back(line.substr(9));
  return secrets;
}

class KeyStore : public ::testing::Test {
 protected:
  testing::KeyringLock lock;

  void SetUp() override {
    if (!keyring_running()) {
      const char* required = std::getenv("DRAVIK_REQUIRE_SERVICES");
      if (required && std::string(required) == "1")
        FAIL() << "no Secret Service on the session bus";
      GTEST_SKIP() << "no Secret Service on the session bus";
    }
    ASSERT_TRUE(delete_api_key("anthropic").ok());
    ASSERT_TRUE(delete_api_key("openai").ok());
  }
  void TearDown() override {
    (void)delete_api_key("anthropic");
    (void)delete_api_key("openai");
  }
};

TEST_F(KeyStore, SavesTrimmedKeysAndHintsTheirEnd) {
  struct Case {
    std::string key, stored, hint;
  };
  const Case cases[] = {
      {"  sk-ant-api03-abcd1234 \n", "sk-ant-api03-abcd1234", "1234"},
      {"abc", "abc", "abc"},
      {"\xE2\x80\x83ключ-секрет\xE2\x80\x83", "ключ-секрет", "крет"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_api_key("anthropic", c.key).ok()) << c.key;
    EXPECT_EQ(get_api_key("anthropic"), c.stored);
    EXPECT_EQ(api_key_hint("anthropic"), c.hint);
  }
  EXPECT_FALSE(get_api_key("openai")) << "each provider has its own entry";
}

TEST_F(KeyStore, RefusalsLeaveTheStoredKey) {
  ASSERT_TRUE(set_api_key("openai", "sk-keep").ok());
  struct Case {
    const char* provider;
    const char* key;
    const char* error;
  };
  const Case cases[] = {
      {"openai", "   ", "API key is empty"},
      {"Anthropic", " \t", "API key is empty"},  // the key is checked before the provider
      {"Anthropic", "k", "Unknown AI provider: Anthropic"},
      {"openai ", "k", "Unknown AI provider: openai "},
  };
  for (const auto& c : cases) {
    auto set = set_api_key(c.provider, c.key);
    ASSERT_FALSE(set.ok()) << c.provider;
    EXPECT_EQ(set.error().message(), c.error);
  }
  EXPECT_EQ(get_api_key("openai"), "sk-keep");
  EXPECT_FALSE(get_api_key("OpenAI"));
  EXPECT_FALSE(api_key_hint("OpenAI"));
  EXPECT_EQ(delete_api_key("OpenAI").error().message(), "Unknown AI provider: OpenAI");

  ASSERT_TRUE(delete_api_key("openai").ok());
  ASSERT_TRUE(delete_api_key("openai").ok()) << "deleting nothing succeeds";
  EXPECT_FALSE(get_api_key("openai"));
}

TEST_F(KeyStore, ReadsSecretsOtherProgramsStored) {
  store_from_outside("openai_api_key", " \t ");
  EXPECT_FALSE(get_api_key("openai")) << "white space only is no key";
  EXPECT_FALSE(api_key_hint("openai"));

  store_from_outside("anthropic_api_key", "  sk-outside-wxyz  ");
  EXPECT_EQ(get_api_key("anthropic"), "  sk-outside-wxyz  ") << "handed on exactly as stored";
  EXPECT_EQ(api_key_hint("anthropic"), "wxyz");

  // Saving replaces what the other program stored, so no stale item is found later.
  ASSERT_TRUE(set_api_key("openai", "sk-mine").ok());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(get_api_key("openai"), "sk-mine");
  EXPECT_EQ(stored_secrets("openai_api_key"), std::vector<std::string>{"sk-mine"});
}

TEST_F(KeyStore, ARefusedWriteKeepsTheStoredKeys) {
  ASSERT_TRUE(set_api_key("anthropic", "sk-old").ok());
  store_from_outside("openai_api_key", "sk-outside");
  for (const char* provider : {"anthropic", "openai"}) {
    const std::optional<std::string> before = get_api_key(provider);
    // A collection the keyring does not have: the keyring itself refuses the write.
    auto set =
        set_api_key(provider, "sk-new", "/org/freedesktop/secrets/collection/dravik_missing");
    ASSERT_FALSE(set.ok()) << provider;
    EXPECT_EQ(set.error().message().rfind("Could not save to Keychain: Platform failure: ", 0), 0u)
        << set.error().message();
    EXPECT_EQ(set.error().message().find("sk-new"), std::string::npos);
    EXPECT_EQ(get_api_key(provider), before) << provider;
  }
  EXPECT_EQ(stored_secrets("anthropic_api_key"), std::vector<std::string>{"sk-old"});
  EXPECT_EQ(stored_secrets("openai_api_key"), std::vector<std::string>{"sk-outside"});
}

TEST_F(KeyStore, CommandsNeverShowTheKey) {
  testing::TempDir data;
  set_log_dir(data.path() / "logs");
  set_log_enabled(true);
  auto state =
      std::make_shared<AppState>(data.path(), nullptr, nullptr, default_settings(), nullptr);
  testing::RecordingShell shell;
  Dispatcher dispatcher(shell, build_command_table(), [&] { return state; });
  auto call = [&](const char* command, Json args) {
    testing::AnswerBox box;
    auto message = testing::make_call(command, std::move(args), box);
    EXPECT_TRUE(dispatcher.invoke(message));
    auto answer = box.wait();
    EXPECT_TRUE(answer.has_value()) << command;
    return answer.value_or(testing::Answer{});
  };
  const std::string key = "sk-command-secret-9876";
  ::testing::internal::CaptureStderr();
  struct Step {
    const char* command;
    Json args;
    bool ok;
    std::string text;
  };
  const Step steps[] = {
      {"key_status", {{"provider", "openai"}}, true, "false"},
      {"key_hint", {{"provider", "openai"}}, true, "null"},
      {"key_set", {{"provider", "openai"}, {"key", "  " + key + "  "}}, true, "null"},
      {"key_status", {{"provider", "openai"}}, true, "true"},
      {"key_hint", {{"provider", "openai"}}, true, "\"9876\""},
      {"key_set", {{"provider", "openai"}, {"key", "   "}}, false, "API key is empty"},
      {"key_set", {{"provider", "nope"}, {"key", ""}}, false, "Unknown AI provider: nope"},
      {"key_status", {{"provider", "Anthropic"}}, false, "Unknown AI provider: Anthropic"},
      {"key_set",
       {{"provider", "openai"}},
       false,
       "invalid args `key` for command `key_set`: command key_set missing required key key"},
      {"key_hint", {{"provider", "openai"}}, true, "\"9876\""},
      {"key_delete", {{"provider", "openai"}}, true, "null"},
      {"key_delete", {{"provider", "openai"}}, true, "null"},
      {"key_status", {{"provider", "openai"}}, true, "false"},
  };
  for (const auto& step : steps) {
    auto answer = call(step.command, step.args);
    EXPECT_EQ(answer.ok, step.ok) << step.command << " " << step.text;
    EXPECT_EQ(answer.text, step.text) << step.command;
  }
  std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find(key), std::string::npos);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(contents.find(key), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace dravik
