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
#include "support/app_fixture.h"
#include "support/command_output.h"
#include "support/invoke_fixture.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "system/service_env.h"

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

// The key or hint as read, failing the test on a keyring error.
std::optional<std::string> key_of(const std::string& provider) {
  auto key = get_api_key(provider);
  EXPECT_TRUE(key.ok()) << (key.ok() ? "" : key.error().message());
  return key.ok() ? key.value() : std::nullopt;
}
std::optional<std::string> hint_of(const std::string& provider) {
  auto hint = api_key_hint(provider);
  EXPECT_TRUE(hint.ok()) << (hint.ok() ? "" : hint.error().message());
  return hint.ok() ? hint.value() : std::nullopt;
}

// Locks the keyring's collections over D-Bus, as the desktop does after a while or at a screen
// lock; unlocks them again with the test password at the end. An unlock prompt would wait for
// an answer nobody gives.
class LockedKeyring {
 public:
  LockedKeyring() {
    m_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    if (!m_service) {
      ADD_FAILURE() << "no keyring service";
      return;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "Lock",
        g_variant_new_parsed("([objectpath '/org/freedesktop/secrets/collection/login'],)"),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) ADD_FAILURE() << "Lock: " << error->message;
    if (error) g_error_free(error);
    if (reply) g_variant_unref(reply);
  }
  ~LockedKeyring() {
    if (!m_service) return;
    GError* error = nullptr;
    // A plain session of this connection carries the password.
    GVariant* opened = g_dbus_connection_call_sync(
        connection(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")), nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, &error);
    if (opened) {
      const char* session = nullptr;
      GVariant* output = nullptr;
      g_variant_get(opened, "(v&o)", &output, &session);
      const char password[] = "dravik-test";
      GVariant* secret = g_variant_new(
          "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1),
          "text/plain");
      GVariant* unlocked = g_dbus_connection_call_sync(
          connection(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
          "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
          g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret),
          nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      if (unlocked) g_variant_unref(unlocked);
      g_variant_unref(output);
      g_variant_unref(opened);
    }
    if (error) {
      ADD_FAILURE() << "unlock: " << error->message;
      g_error_free(error);
    }
    g_object_unref(m_service);
  }
  LockedKeyring(const LockedKeyring&) = delete;
  LockedKeyring& operator=(const LockedKeyring&) = delete;

 private:
  GDBusConnection* connection() { return g_dbus_proxy_get_connection(G_DBUS_PROXY(m_service)); }
  SecretService* m_service = nullptr;
};

// The key store on the session bus's keyring, and the whole command table over it.
class KeyStore : public testing::AppFixture {
 protected:
  testing::KeyringLock lock;

  void SetUp() override {
    DRAVIK_REQUIRE_SERVICE(keyring_running(), "the Secret Service on the session bus");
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
    EXPECT_EQ(key_of("anthropic"), c.stored);
    EXPECT_EQ(hint_of("anthropic"), c.hint);
  }
  EXPECT_FALSE(key_of("openai")) << "each provider has its own entry";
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
  EXPECT_EQ(key_of("openai"), "sk-keep");
  EXPECT_FALSE(key_of("OpenAI"));
  EXPECT_FALSE(hint_of("OpenAI"));
  EXPECT_EQ(delete_api_key("OpenAI").error().message(), "Unknown AI provider: OpenAI");

  ASSERT_TRUE(delete_api_key("openai").ok());
  ASSERT_TRUE(delete_api_key("openai").ok()) << "deleting nothing succeeds";
  EXPECT_FALSE(key_of("openai"));
}

TEST_F(KeyStore, ReadsSecretsOtherProgramsStored) {
  store_from_outside("openai_api_key", " \t ");
  EXPECT_FALSE(key_of("openai")) << "white space only is no key";
  EXPECT_FALSE(hint_of("openai"));

  store_from_outside("anthropic_api_key", "  sk-outside-wxyz  ");
  EXPECT_EQ(key_of("anthropic"), "  sk-outside-wxyz  ") << "handed on exactly as stored";
  EXPECT_EQ(hint_of("anthropic"), "wxyz");

  // Saving replaces what the other program stored, so no stale item is found later.
  ASSERT_TRUE(set_api_key("openai", "sk-mine").ok());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(key_of("openai"), "sk-mine");
  EXPECT_EQ(stored_secrets("openai_api_key"), std::vector<std::string>{"sk-mine"});
}

TEST_F(KeyStore, ARefusedWriteKeepsTheStoredKeys) {
  ASSERT_TRUE(set_api_key("anthropic", "sk-old").ok());
  store_from_outside("openai_api_key", "sk-outside");
  for (const char* provider : {"anthropic", "openai"}) {
    const std::optional<std::string> before = key_of(provider);
    // A collection the keyring does not have: the keyring itself refuses the write.
    auto set =
        set_api_key(provider, "sk-new", "/org/freedesktop/secrets/collection/dravik_missing");
    ASSERT_FALSE(set.ok()) << provider;
    EXPECT_EQ(set.error().message().rfind("Could not save to the system keyring: ", 0), 0u)
        << set.error().message();
    EXPECT_EQ(set.error().message().find("sk-new"), std::string::npos);
    EXPECT_EQ(key_of(provider), before) << provider;
  }
  EXPECT_EQ(stored_secrets("anthropic_api_key"), std::vector<std::string>{"sk-old"});
  EXPECT_EQ(stored_secrets("openai_api_key"), std::vector<std::string>{"sk-outside"});
}

TEST_F(KeyStore, CommandsNeverShowTheKey) {
  set_log_dir(data.path() / "logs");
  set_log_enabled(true);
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

// A key in a locked keyring is said to be locked, by the key store, the commands and an answer,
// and is there again once the keyring is unlocked.
TEST_F(KeyStore, ALockedKeyringIsSaidNeverTakenForNoKey) {
  ASSERT_TRUE(set_api_key("openai", "sk-behind-the-lock").ok());
  Settings settings = default_settings();
  settings.provider = "openai";
  settings.openai_fast_model = "m";
  state = std::make_shared<AppState>(data.path(), nullptr, nullptr, settings, nullptr);
  const std::string locked(kKeyringLockedText);
  {
    LockedKeyring lock_screen;
    auto key = get_api_key("openai");
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().message(), locked);
    EXPECT_EQ(api_key_hint("openai").error().message(), locked);
    for (const char* command : {"key_status", "key_hint"}) {
      auto answer = call(command, {{"provider", "openai"}});
      EXPECT_FALSE(answer.ok) << command;
      EXPECT_EQ(answer.text, locked) << command;
    }
    // Writes are refused at once rather than left waiting on an unlock prompt.
    EXPECT_EQ(call("key_set", {{"provider", "openai"}, {"key", "sk-other"}}).text,
              std::string(kKeyringLockedForSaveText));
    EXPECT_EQ(call("key_delete", {{"provider", "openai"}}).text,
              std::string(kKeyringLockedForRemoveText));
  }
  EXPECT_EQ(key_of("openai"), "sk-behind-the-lock");
  EXPECT_EQ(call("key_status", {{"provider", "openai"}}).text, "true");
}

}  // namespace
}  // namespace dravik
