/*
 * Tests the update check from version parsing to the offer made from a server's reply. The version
 * functions are tested as plain calls; the rest fetches a JSON file from a loopback server, with
 * 1.0.3 as the running version. Each scripted response is pushed before the check that consumes
 * it. Bad replies, timeouts and broken connections all have to end as an empty optional.
 */
#include "app/update_check.h"

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "net/loopback_server.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

TEST(VersionCompare, PartsAndOrder) {
  struct Parts {
    const char* text;
    std::vector<std::uint64_t> parts;
  };
  // Parts are split at dots, and one that is not a whole number counts as 0, so "r1.2.0" gives 0,
  // 2, 0. One leading plus is accepted and two are not. Outer white space is dropped, including
  // the Unicode space. 18446744073709551616 is 2 to the 64th and no longer fits, so it becomes 0,
  // while the number one below it is kept.
  const Parts parts[] = {
      {"1.0.3", {1, 0, 3}},
      {"r1.2.0", {0, 2, 0}},
      {"1.1.0-beta", {1, 1, 0}},
      {"2..0", {2, 0, 0}},
      {"+2", {2}},
      {"", {0}},
      {".1.", {0, 1, 0}},
      {"-1.+.1 2", {0, 0, 0}},
      {"18446744073709551616.18446744073709551615", {0, UINT64_MAX}},
      {"\xE2\x80\x83 1.2\n", {1, 2}},
      {"++1", {0}},
  };
  for (const auto& p : parts) EXPECT_EQ(version_parts(p.text), p.parts) << p.text;

  struct Newer {
    const char* version;
    bool offered;
  };
  const Newer newer[] = {
      {"1.0.10", true}, {"1.0.3", false},  {"1.1", true},     {"1.0.3.0", true},
      {"1.0", false},   {"0.9.99", false}, {"r1.2.0", false}, {"1.1.0-beta", true},
      {"2..0", true},   {"+2", true},      {"", false},
  };
  for (const auto& n : newer) EXPECT_EQ(version_newer(n.version, "1.0.3"), n.offered) << n.version;
}

class UpdateCheck : public ::testing::Test {
 protected:
  std::optional<UpdateInfo> check(std::chrono::milliseconds time_out = 5s) {
    return check_for_update(*client, "1.0.3", server.base_url() + "/version.json", time_out);
  }
  std::shared_ptr<HttpClient> client = HttpClient::create().release_value();  // cannot fail here
  LoopbackServer server;
};

TEST_F(UpdateCheck, OffersNewerVersionsOnTheSiteOnly) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> version;  // offered
  };
  // The status code is not looked at, so the 404 body still gives an offer. The address must begin
  // with the site's https address including the slash, which rules out another host with the
  // site's name in its path. The version must be a string and is returned untrimmed, newline
  // included. In the last case leading spaces are legal JSON, so it is the 2 MiB size that gets
  // the reply refused.
  const Case cases[] = {
      {200, R"({"version":"1.0.4","url":"https://dravik.app/download","notes":[1]})", "1.0.4"},
      {404, R"({"url":"https://dravik.app/","version":"2.0"})", "2.0"},
      {200, "{\"version\":\"1.1\\n\",\"url\":\"https://dravik.app/d\"}", "1.1\n"},
      {200, R"({"version":"1.0.3","url":"https://dravik.app/download"})", std::nullopt},
      {200, R"({"version":"9.0","url":"https://evil.example/dravik.app/"})", std::nullopt},
      {200, R"({"version":"9.0","url":"http://dravik.app/download"})", std::nullopt},
      {200, R"({"version":"9.0","url":"https://dravik.app"})", std::nullopt},
      {200, R"({"version":9,"url":"https://dravik.app/x"})", std::nullopt},
      {200, R"({"version":"9.0"})", std::nullopt},
      {200, R"(["9.0","https://dravik.app/x"])", std::nullopt},
      {200, R"({"version":"9.0","url":"https://dravik.app/x"} trailing)", std::nullopt},
      {200, "not json", std::nullopt},
      {200, std::string(2 << 20, ' ') + R"({"version":"9.0","url":"https://dravik.app/x"})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    server.push(LoopbackServer::respond(c.status, {"Content-Type: application/json"}, c.body));
    auto offer = check();
    ASSERT_EQ(offer.has_value(), c.version.has_value()) << c.body.substr(0, 80);
    if (offer) {
      EXPECT_EQ(offer->version, *c.version);
      // rfind with position 0 only tests the start of the string, so this requires version to be
      // the first key.
      EXPECT_EQ(update_info_to_json(*offer).rfind("{\"version\":", 0), 0u);
    }
  }
  auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /version.json HTTP/1.1");
  EXPECT_EQ(update_info_to_json({"1.1\n", "https://dravik.app/\"x"}),
            R"({"version":"1.1\n","url":"https://dravik.app/\"x"})");
}

TEST_F(UpdateCheck, SilentServersAndBrokenConnectionsGiveNothing) {
  server.push({LoopbackServer::pause(2s)});
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(check(300ms));
  // The limit lies between the 300 ms timeout and the server's 2 s pause, so passing shows that
  // the timeout ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);

  // The body breaks off inside the JSON object, after a version that would otherwise be newer.
  server.push(LoopbackServer::chunked(200, {}, {R"({"version":"9.0",)"}, 0ms, false));
  EXPECT_FALSE(check());
  EXPECT_FALSE(check_for_update(*client, "1.0.3", "http://127.0.0.1:1/version.json", 2s));
}

}  // namespace
}  // namespace dravik
