#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/key_store.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

// A session bus of its own on which no keyring service runs, and none can be started.
class NoKeyringService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new testing::TempDir();
    const auto config = s_dir->path() / "bus.conf";
    std::ofstream(config)
        << "<busconfig><type>session</type><listen>unix:dir=" << s_dir->path().string()
        << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    const std::string command =
        "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char address[512] = {};
    char pid[64] = {};
    const bool read = std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
    ::pclose(out);
    ASSERT_TRUE(read) << "dbus-daemon did not start";
    std::string bus(address);
    bus.erase(bus.find_last_not_of('\n') + 1);
    s_pid = std::atoi(pid);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (s_pid > 0) ::kill(s_pid, SIGTERM);
    delete s_dir;
  }
  static inline testing::TempDir* s_dir = nullptr;
  static inline int s_pid = 0;
};

TEST_F(NoKeyringService, EveryKeyOperationSaysNoKeyringServiceIsRunning) {
  const std::string missing =
      "no keyring service is running (The name org.freedesktop.secrets was not provided by any "
      ".service files)";
  auto read = get_api_key("openai");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message(), "The system keyring is not available: " + missing);
  auto set = set_api_key("openai", "sk-nowhere");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().message(), "The system keyring is not available: " + missing);
  auto removed = delete_api_key("openai");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().message(), "The system keyring is not available: " + missing);
}

}  // namespace
}  // namespace dravik
