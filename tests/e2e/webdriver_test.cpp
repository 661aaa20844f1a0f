// The program driven end to end by WebKitWebDriver, as automation tools drive it.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include "program.h"

namespace dravik::testing {
namespace {

using nlohmann::json;

// Binding with the port left at 0 makes the kernel pick an unused one, and getsockname reads back
// which. The socket is closed before returning so that the driver can bind that number itself.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Each test gets its own driver process, port and data directory. The driver field stays -1 when
// SetUp skips, and TearDown, which still runs then, signals a process only when the value is above
// 0.
struct E2eWebDriver : ::testing::Test {
  TempDir home;
  pid_t driver = -1;
  int port = 0;
  std::unique_ptr<httplib::Client> client;

  void SetUp() override {
    if (!have_services()) GTEST_SKIP() << "desktop services are not running";
    port = free_port();
    driver = ::fork();
    // Only the child changes its environment, so the test process keeps its own XDG_DATA_HOME
    // while the driver, and the program it starts, inherit the temporary one.
    if (driver == 0) {
      ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
      const std::string log = (home.path() / "driver.log").string();
      if (std::FILE* out = std::fopen(log.c_str(), "w")) {
        ::dup2(::fileno(out), STDERR_FILENO);
        ::dup2(::fileno(out), STDOUT_FILENO);
      }
      // A successful exec never returns, so _exit is reached only when the driver could not be
      // run; it ends the child without running the test process's exit handlers a second time.
      const std::string port_arg = "--port=" + std::to_string(port);
      ::execlp("WebKitWebDriver", "WebKitWebDriver", port_arg.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(30, 0);
    // Any HTTP answer will do, whatever its status; the result compares equal to nullptr only
    // while no response arrives.
    ASSERT_TRUE(eventually([&] { return client->Get("/status") != nullptr; })) << "WebKitWebDriver did not start";
  }

  void TearDown() override {
    if (driver > 0) {
      // The program the driver started is the driver's child; end it first.
      (void)run_command("pkill -TERM -P " + std::to_string(driver));
      ::kill(driver, SIGTERM);
      ::waitpid(driver, nullptr, 0);
    }
  }

  // Asks for a session that starts the program with these arguments; the reply's JSON.
  json new_session(const json& args) {
    json options = {{"binary", DRAVIK_PROGRAM}, {"args", args}};
    json request;
    request["capabilities"]["alwaysMatch"]["webkitgtk:browserOptions"] = options;
    auto response = client->Post("/session", request.dump(), "application/json");
    if (!response) return json{{"transport", "no answer"}};
    // With exceptions turned off, a malformed body becomes a discarded value. Its contains() is
    // false, so the callers' checks fail with a dump instead of a throw.
    return json::parse(response->body, nullptr, false);
  }

  // WebDriver appends a callback to the script's arguments, and the reply's "value" is whatever
  // the script passes to it.
  json execute_async(const std::string& session, const std::string& script) {
    const json request = {{"script", script}, {"args", json::array()}};
    auto response = client->Post("/session/" + session + "/execute/async", request.dump(), "application/json");
    if (!response) return json{{"transport", "no answer"}};
    return json::parse(response->body, nullptr, false);
  }
};

TEST_F(E2eWebDriver, OpensThePageAndCallsACommandThroughTheBridge) {
  const json session = new_session(json::array({"--automation"}));
  // This must hold before the lookups below, since indexing a const json with an absent key is
  // undefined.
  ASSERT_TRUE(session.contains("value") && session["value"].contains("sessionId")) << session.dump();
  const std::string id = session["value"]["sessionId"];

  auto url = client->Get("/session/" + id + "/url");
  ASSERT_TRUE(url);
  EXPECT_EQ(json::parse(url->body)["value"], "dravik://localhost/index.html");

  const json reply = execute_async(
      id,
      "const done = arguments[arguments.length - 1];"
      "window.webkit.messageHandlers.dravik.postMessage(JSON.stringify({kind: 'invoke', cmd: 'app_info', args: {}}))"
      "  .then(done, (e) => done('failed: ' + e));");
  ASSERT_TRUE(reply.contains("value") && reply["value"].is_string()) << reply.dump();
  // The command's answer is JSON text inside the WebDriver reply, hence a second parse.
  const json answer = json::parse(reply["value"].get<std::string>(), nullptr, false);
  EXPECT_EQ(answer["ok"]["version"], "1.0.3") << reply.dump();
  EXPECT_EQ(answer["ok"]["os"], "linux");
  // No arguments are sent, so arguments[0] is already the callback.
  EXPECT_EQ(execute_async(id, "arguments[0](window.__DRAVIK_LABEL__);")["value"], "main");

  (void)client->Delete("/session/" + id);
}

TEST_F(E2eWebDriver, WithoutTheAutomationArgumentNoSessionStarts) {
  // The driver waits for the program to accept automation, which it never does.
  client->set_read_timeout(6, 0);
  // A time-out yields the "transport" object and a WebDriver error has a "value" without
  // "sessionId"; both count as no session.
  const json session = new_session(json::array());
  EXPECT_FALSE(session.contains("value") && session["value"].contains("sessionId")) << session.dump();
}

}  // namespace
}  // namespace dravik::testing
