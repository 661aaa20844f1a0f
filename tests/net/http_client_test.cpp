/*
 * Exercises the HTTP client against a scripted server on the loopback interface, so that exact
 * bytes, pauses and broken connections can be checked. A test normally pushes a script first, then
 * starts a transfer, then waits on that transfer for the head, single chunks or the whole body.
 * Waits take an absolute deadline and report an outcome, so failures of any origin are read from
 * the transfer. What reached the wire is judged from the server's record of raw requests.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include "net/loopback_server.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// The result is a fixed point in time, so every wait needs a fresh call; a stored value would be
// used up by earlier waits.
Deadline in(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

class HttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<HttpClient> client = HttpClient::create().release_value();  // cannot fail here
  // Built anew for each test, with an empty script queue and request record. Being declared last,
  // it is destroyed before the client.
  LoopbackServer server;
};

TEST_F(HttpClientTest, PostSendsExactlyTheGivenHeadersAndBody) {
  server.push(LoopbackServer::respond(200, {"X-Reply: 1"}, "ok"));
  HttpRequest request;
  request.method = "POST";
  request.url = server.base_url() + "/v1/messages";
  request.headers = {{"content-type", "application/json"}, {"x-api-key", "k"}};
  // 2 << 20 is 2097152 bytes, the Content-Length expected in the head below.
  request.body = std::string(2 << 20, 'a');  // large enough that curl would ask for 100-continue
  HttpTransfer transfer = client->start(request);
  HeadWait head = transfer.wait_head(in(5s));
  ASSERT_EQ(head.outcome, WaitOutcome::Ready) << head.error;
  EXPECT_EQ(head.head.status, 200);
  // The odd spelling checks that header lookup ignores case.
  EXPECT_EQ(head.head.header("x-REPLY"), "1");
  BodyRead body = transfer.read_body(1 << 20, in(5s));
  EXPECT_EQ(body.outcome, WaitOutcome::Ready);
  EXPECT_EQ(body.data, "ok");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The 4 keeps the blank line in the head, so that head and body sizes add up to the whole
  // request in the last check.
  std::string head_text = requests[0].substr(0, requests[0].find("\r\n\r\n") + 4);
  // Comparing the complete text also pins the header order and proves that no Expect header was
  // added.
  EXPECT_EQ(head_text,
            "POST /v1/messages HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nUser-Agent: dravik/1.0.3\r\nAccept: */*\r\ncontent-type: application/json\r\n"
                "x-api-key: k\r\nContent-Length: 2097152\r\n\r\n");
  EXPECT_EQ(requests[0].size(), head_text.size() + request.body.size());
}

TEST_F(HttpClientTest, StreamsChunksAsTheyArrive) {
  server.push(LoopbackServer::chunked(200, {}, {"one", "two", "three"}, 50ms));
  HttpTransfer transfer =
      client->start({"GET", server.base_url() + "/s", {}, "", Redirects::Follow});
  ASSERT_EQ(transfer.wait_head(in(5s)).outcome, WaitOutcome::Ready);
  std::string all;
  int pieces = 0;
  for (;;) {
    ChunkWait chunk = transfer.next_chunk(in(5s));
    // Ended is the one proper way out; a time-out or failure also leaves the loop but fails the
    // check.
    if (chunk.outcome != WaitOutcome::Ready) {
      EXPECT_EQ(chunk.outcome, WaitOutcome::Ended) << chunk.error;
      break;
    }
    all += chunk.data;
    ++pieces;
  }
  EXPECT_EQ(all, "onetwothree");
  // Two rather than three, which leaves room for neighbouring chunks to be joined on a busy
  // machine.
  EXPECT_GE(pieces, 2) << "the pauses between chunks must reach the reader as separate pieces";
}

TEST_F(HttpClientTest, ReportsFailuresAndTimeOuts) {
  // A stall before the head and between chunks is the reader's time-out, not the client's.
  server.push({LoopbackServer::pause(400ms),
               LoopbackServer::write("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx")});
  HttpTransfer slow = client->start({"GET", server.base_url(), {}, "", Redirects::Follow});
  // The head comes after 400 ms, so the 100 ms wait runs out. The next wait on the same transfer
  // succeeds, which shows that a time-out does not cancel it.
  EXPECT_EQ(slow.wait_head(in(100ms)).outcome, WaitOutcome::TimedOut);
  EXPECT_EQ(slow.wait_head(in(5s)).outcome, WaitOutcome::Ready);

  // The final false replaces the terminating chunk with a reset, so the body breaks off after "b".
  server.push(LoopbackServer::chunked(200, {}, {"a", "b"}, 0ms, false));
  HttpTransfer dropped = client->start({"GET", server.base_url(), {}, "", Redirects::Follow});
  // The body is read without waiting for the head first, and the failure still surfaces here.
  BodyRead body = dropped.read_body(100, in(5s));
  EXPECT_EQ(body.outcome, WaitOutcome::Failed);
  EXPECT_FALSE(body.error.empty());

  HttpTransfer refused = client->start({"GET", "http://127.0.0.1:1/", {}, "", Redirects::Follow});
  HeadWait failed = refused.wait_head(in(5s));
  ASSERT_EQ(failed.outcome, WaitOutcome::Failed);
  // rfind from position 0 is a prefix test; the rest of the message may vary.
  EXPECT_EQ(failed.error.rfind("Couldn't connect to server", 0), 0u) << failed.error;
}

TEST_F(HttpClientTest, RefusesBeforeSending) {
  struct Case {
    HttpRequest request;
    const char* error;
  };
  const Case cases[] = {
      {{"GET",
        server.base_url(),
        {{"x-api-key", "secret\r\nX-Injected: 1"}},
        "",
        Redirects::Follow},
       "The header x-api-key contains a control character."},
      {{"GET", server.base_url(), {{"bad\nname", "v"}}, "", Redirects::Follow},
       "The header name contains a control character."},
      {{"GET", "", {}, "", Redirects::Follow},
       "The address \"\" is not a full http or https address (Bad scheme)."},
      {{"GET", "/chat/completions", {}, "", Redirects::Follow},
       "The address \"/chat/completions\" is not a full http or https address (Bad scheme)."},
      // No scheme guessing: this is not sent as plain http.
      {{"GET", "localhost:8080/v1", {}, "", Redirects::Follow},
       "The address \"localhost:8080/v1\" is not a full http or https address (Unsupported URL "
       "scheme)."},
  };
  for (const auto& c : cases) {
    HttpTransfer transfer = client->start(c.request);
    // start itself reports nothing: a refused request looks like any failed transfer and shows up
    // in the first wait.
    HeadWait head = transfer.wait_head(in(5s));
    ASSERT_EQ(head.outcome, WaitOutcome::Failed) << c.request.url;
    EXPECT_EQ(head.error, c.error);
    // The message may name the header but must not reveal its value.
    EXPECT_EQ(head.error.find("secret"), std::string::npos);
  }
  HttpTransfer file = client->start({"GET", "file:///etc/passwd", {}, "", Redirects::Follow});
  EXPECT_EQ(file.wait_head(in(5s)).outcome, WaitOutcome::Failed);
  // The server records every request it reads, even with no script queued, so an empty list shows
  // that the header cases never got through.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, RedirectsFollowedOnlyWhenAllowed) {
  server.push(LoopbackServer::respond(302, {"Location: " + server.base_url() + "/next"}, ""));
  HttpTransfer refused = client->start({"POST", server.base_url(), {}, "{}", Redirects::Refuse});
  HeadWait head = refused.wait_head(in(5s));
  ASSERT_EQ(head.outcome, WaitOutcome::Ready);
  EXPECT_EQ(head.head.status, 302);
  // Had the redirect been followed, the request for /next would have been recorded as a second
  // one.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, BodyCapAndSlowReaders) {
  // 12 << 20 is 12582912 bytes, twelve times the cap used first and well below the 64 MiB cap used
  // later.
  std::string big(12 << 20, 'z');
  server.push(LoopbackServer::respond(200, {}, big));
  HttpTransfer capped = client->start({"GET", server.base_url(), {}, "", Redirects::Follow});
  BodyRead over = capped.read_body(1 << 20, in(10s));
  EXPECT_EQ(over.outcome, WaitOutcome::Failed);
  EXPECT_TRUE(over.over_cap);
  // The bytes up to the cap are kept, and over_cap tells this failure from a broken connection.
  EXPECT_EQ(over.data.size(), 1u << 20);
  EXPECT_EQ(over.error, "The response is larger than 1048576 bytes.");

  // A reader that waits before reading gets the whole body: the client pauses, it never drops.
  server.push(LoopbackServer::respond(200, {}, big));
  HttpTransfer slow = client->start({"GET", server.base_url(), {}, "", Redirects::Follow});
  ASSERT_EQ(slow.wait_head(in(5s)).outcome, WaitOutcome::Ready);
  std::this_thread::sleep_for(300ms);
  BodyRead whole = slow.read_body(64 << 20, in(10s));
  EXPECT_EQ(whole.outcome, WaitOutcome::Ready) << whole.error;
  EXPECT_EQ(whole.data.size(), big.size());
}

TEST_F(HttpClientTest, ManyTransfersAtOnceAndAbandonedOnes) {
  // One script for the abandoned transfer and seven for the rest; a request beyond these would get
  // the fallback 500 response.
  for (int i = 0; i < 8; ++i) server.push(LoopbackServer::chunked(200, {}, {"x", "y"}, 100ms));
  {
    // Dropped mid-body: the client forgets it without disturbing the others.
    HttpTransfer abandoned = client->start({"GET", server.base_url(), {}, "", Redirects::Follow});
    // The head and "x" are sent at once but "y" only 100 ms later, so leaving the scope normally
    // destroys the transfer with its body unfinished.
    ASSERT_EQ(abandoned.wait_head(in(5s)).outcome, WaitOutcome::Ready);
  }
  std::vector<HttpTransfer> transfers;
  // All seven are started before any is read, so they overlap.
  for (int i = 0; i < 7; ++i)
    transfers.push_back(client->start({"GET", server.base_url(), {}, "", Redirects::Follow}));
  for (auto& transfer : transfers) {
    BodyRead body = transfer.read_body(100, in(5s));
    EXPECT_EQ(body.outcome, WaitOutcome::Ready) << body.error;
    EXPECT_EQ(body.data, "xy");
  }
}

}  // namespace
}  // namespace dravik
