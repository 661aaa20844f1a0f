/*
 * Downloads a speech model from loopback servers through the real HTTP client and checks the
 * files, the error sentences and the progress events left behind. A Fixture joins one server,
 * whose reply each test scripts as raw bytes, to one ModelDownloader that expects a given SHA-256
 * digest. Data goes into a .part file, is checked against the digest and is then renamed to the
 * .bin file. An installed model therefore survives a failed download. Tests that act during a
 * transfer run it with std::async and slow or hold the server's reply.
 */
#include "transcribe/model_download.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "loopback_server.h"
#include "net/http_client.h"
#include "net/loopback_server.h"
#include "support/temp_dir.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// EVP_Digest sets `length` to the number of bytes written, 32 for SHA-256, which gives 64
// lowercase hex digits.
std::string sha256_hex(const std::string& data) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string out;
  hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length), out);
  return out;
}

// Repeatable bytes that depend on their position: i = 1 gives 131, and i = 2 gives 262 & 0xFF = 6.
// i * 131 alone would repeat every 256 bytes; i / 977 shifts the pattern, so lost or misplaced
// pieces show up in a comparison.
std::string body_of(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return out;
}

// Without a length the header is left out, and the closing connection marks the end of the body.
// `extra` must bring its own line ends, since it goes in as it is before the blank line.
std::string head(const std::string& status, std::optional<size_t> length,
                 const std::string& extra = "") {
  std::string out = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + extra;
  if (length) out += "Content-Length: " + std::to_string(*length) + "\r\n";
  return out + "\r\n";
}

// substr cuts the last piece short: 2500000 bytes in pieces of 65536 take 39 writes, the last of
// 9632 bytes. `piece` must not be 0, or the loop would never advance.
void send_in_pieces(int fd, const std::string& body, size_t piece) {
  for (size_t at = 0; at < body.size(); at += piece)
    LoopbackServer::write_all(fd, body.substr(at, piece));
}

// The process's shared client, as the application builds it.
std::shared_ptr<HttpClient> client() {
  static std::shared_ptr<HttpClient> shared = [] {
    auto made = HttpClient::create();
    if (!made.ok()) std::abort();
    return made.release_value();
  }();
  return shared;
}

// The numbers of one model:progress event; `total` is 0 while the server has not told the size.
struct Progress {
  uint64_t received;
  uint64_t total;
};

// One downloader against one loopback server, with the digest of `expected` for base.en.
struct Fixture {
  // Members are destroyed in reverse order, so the downloader goes first, while the server, mutex
  // and progress list that it uses still exist.
  testing::TempDir dir;
  std::mutex mutex;
  std::vector<Progress> progress;
  std::unique_ptr<LoopbackServer> server;
  std::unique_ptr<ModelDownloader> downloader;

  // `expected` supplies only the digest; the bytes come from `respond`, so a test can make the two
  // disagree. A given `base_url` sends the download past the built-in server.
  Fixture(LoopbackServer::Respond respond, const std::string& expected,
          std::chrono::milliseconds stall = 60s, std::string base_url = {},
          std::shared_ptr<HttpClient> http = client()) {
    server = std::make_unique<LoopbackServer>(std::move(respond));
    ModelDownloadOptions options;
    options.base_url = base_url.empty() ? server->base_url() : base_url;
    options.digests = {{"base.en", sha256_hex(expected)}};
    options.stall_timeout = stall;
    downloader = std::make_unique<ModelDownloader>(
        make_http_model_fetcher(std::move(http)), dir.path(),
        [this](std::string_view name, const std::string& payload) {
          EXPECT_EQ(name, "model:progress");
          auto json = nlohmann::json::parse(payload);
          EXPECT_EQ(json["name"], "base.en");
          // The callback runs during the download, which may be on another thread than the test's,
          // so a test that reads `progress` before the download ends must take this mutex too.
          std::lock_guard lock(mutex);
          progress.push_back({json["received"].get<uint64_t>(), json["total"].get<uint64_t>()});
        },
        options);
  }
  std::filesystem::path final_path() const { return dir.path() / "models/ggml-base.en.bin"; }
  std::filesystem::path part_path() const { return dir.path() / "models/ggml-base.en.part"; }
  // Blocks until the download ends. Success reads as "ok", so one string comparison covers both
  // outcomes.
  std::string error_of(const std::string& name = "base.en") {
    auto result = downloader->download(name);
    return result.ok() ? "ok" : result.error().message();
  }
};

TEST(ModelDownload, StreamsChecksAndInstallsWithThrottledProgress) {
  const std::string body = body_of(2500000);
  Fixture f(
      [&](int fd, const std::string&) {
        LoopbackServer::write_all(fd, head("200 OK", body.size()));
        send_in_pieces(fd, body, 65536);
      },
      body);
  EXPECT_EQ(f.error_of(), "ok");
  // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of a failure message.
  EXPECT_TRUE(read_file(f.final_path()).value_or(std::string()) == body);
  EXPECT_FALSE(std::filesystem::exists(f.part_path()));
  EXPECT_EQ(f.server->requests(),
            (std::vector<std::string>{"GET /resolve/main/ggml-base.en.bin HTTP/1.1"}));
  // 2500000 bytes pass the step of more than 1000000 twice, and the end adds the third event.
  ASSERT_EQ(f.progress.size(), 3u);
  uint64_t last = 0;
  // Leaves out the last event, which is sent for the end and may follow the one before it by less
  // than a step.
  for (size_t i = 0; i + 1 < f.progress.size(); ++i) {
    EXPECT_GT(f.progress[i].received - last, 1000000u);
    EXPECT_EQ(f.progress[i].total, body.size());
    last = f.progress[i].received;
  }
  EXPECT_EQ(f.progress.back().received, body.size());
  EXPECT_EQ(f.progress.back().total, body.size());
}

// The size is unknown during the transfer, so the event after the first million bytes carries
// total 0. The final one reports the 1500000 bytes received as the total.
TEST(ModelDownload, WithoutContentLengthTotalIsZeroUntilTheEnd) {
  const std::string body = body_of(1500000);
  Fixture f(
      [&](int fd, const std::string&) {
        LoopbackServer::write_all(fd, head("200 OK", std::nullopt));
        send_in_pieces(fd, body, 50000);
      },
      body);
  EXPECT_EQ(f.error_of(), "ok");
  ASSERT_EQ(f.progress.size(), 2u);
  EXPECT_EQ(f.progress[0].total, 0u);
  EXPECT_EQ(f.progress[1].received, body.size());
  EXPECT_EQ(f.progress[1].total, body.size());
}

// The step is strict: exactly 1000000 new bytes are not more than 1000000, so no event comes
// before the final one.
TEST(ModelDownload, ExactlyOneMillionBytesGiveOnlyTheFinalEvent) {
  const std::string body = body_of(1000000);
  Fixture f(
      [&](int fd, const std::string&) {
        LoopbackServer::write_all(fd, head("200 OK", body.size()) + body);
      },
      body);
  EXPECT_EQ(f.error_of(), "ok");
  ASSERT_EQ(f.progress.size(), 1u);
  EXPECT_EQ(f.progress[0].received, 1000000u);
}

TEST(ModelDownload, FailuresGiveTheirSentencesAndKeepTheInstalledModel) {
  const std::string good = body_of(300000);
  struct Case {
    std::string name;
    LoopbackServer::Respond respond;
    std::string error_prefix;
    bool part_left;
  };
  const std::vector<Case> cases{
      {"404",
       [](int fd, const std::string&) {
         LoopbackServer::write_all(fd, head("404 Not Found", 9) + "not found");
       },
       "Download failed: HTTP 404 Not Found", false},
      {"unknown status",
       [](int fd, const std::string&) { LoopbackServer::write_all(fd, head("599 Whatever", 0)); },
       "Download failed: HTTP 599 <unknown status code>", false},
      {"dropped midway",
       [&](int fd, const std::string&) {
         // Promises 300000 bytes, sends 1000 and lets the connection close, so the transfer breaks
         // after a good status line.
         LoopbackServer::write_all(fd, head("200 OK", good.size()) + good.substr(0, 1000));
       },
       "Download interrupted: ", false},
      {"wrong content",
       [&](int fd, const std::string&) {
         std::string bad = good;
         // One flipped bit leaves the length right, so only the digest can reveal the damage.
         bad[500] ^= 1;
         LoopbackServer::write_all(fd, head("200 OK", bad.size()) + bad);
       },
       "The downloaded speech model did not match its checksum, so it was deleted. Try again.",
       false},
      {"garbage head",
       [](int fd, const std::string&) { LoopbackServer::write_all(fd, "NOT HTTP AT ALL\r\n\r\n"); },
       "Download failed: ", false},
  };
  for (const auto& c : cases) {
    Fixture f(c.respond, good);
    std::filesystem::create_directories(f.final_path().parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // download starts.
    std::ofstream(f.final_path()) << "installed";
    const std::string error = f.error_of();
    // rfind with position 0 tests only the start of the string; the text after the prefix may come
    // from the HTTP library.
    EXPECT_EQ(error.rfind(c.error_prefix, 0), 0u) << c.name << ": " << error;
    EXPECT_EQ(read_file(f.final_path()).value_or(std::string()), "installed") << c.name;
    EXPECT_EQ(std::filesystem::exists(f.part_path()), c.part_left) << c.name;
    // The "wrong content" body arrives in full and still gives no event, so the final one is sent
    // only after the digest has matched.
    EXPECT_TRUE(f.progress.empty()) << c.name;
  }
}

TEST(ModelDownload, LocalFileErrorsUseTheSystemText) {
  const std::string body = body_of(1000);
  auto respond = [&](int fd, const std::string&) {
    LoopbackServer::write_all(fd, head("200 OK", body.size()) + body);
  };
  {
    // The partial file cannot be opened.
    Fixture f(respond, body);
    // A directory in place of the .part file makes opening it for writing fail with EISDIR, error
    // 21.
    std::filesystem::create_directories(f.part_path());
    EXPECT_EQ(f.error_of(), "Is a directory (os error 21)");
  }
  {
    // The rename cannot replace a non-empty directory; the checked partial file stays.
    Fixture f(respond, body);
    std::filesystem::create_directories(f.final_path() / "inner");
    EXPECT_EQ(f.error_of(), "Is a directory (os error 21)");
    EXPECT_TRUE(read_file(f.part_path()).value_or(std::string()) == body);
  }
}

TEST(ModelDownload, UnknownNamesAndDeadServersMakeNoFiles) {
  Fixture f([](int, const std::string&) {}, "");
  EXPECT_EQ(f.error_of("tiny"), "Unknown speech model: tiny");
  // An unknown name is refused before any request and before the models directory is made.
  EXPECT_TRUE(f.server->requests().empty());
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "models"));

  ModelDownloadOptions options;
  options.base_url = "http://127.0.0.1:1";  // nothing listens there
  ModelDownloader dead(make_http_model_fetcher(client()), f.dir.path(), nullptr, options);
  auto result = dead.download("base.en");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message().rfind("Download failed: ", 0), 0u) << result.error().message();
  // is_empty throws for a missing path, so this also shows that the directory was made before the
  // connection failed, and that no .part file stayed in it.
  EXPECT_TRUE(std::filesystem::is_empty(f.dir.path() / "models"));
}

// The server sends 1000 of 100000 bytes and keeps the connection open, so only the stall limit of
// 1 s ends the download.
TEST(ModelDownload, StallEndsAsInterruptedAndASecondDownloadIsRefused) {
  const std::string body = body_of(100000);
  std::promise<void> release;
  auto gate = release.get_future().share();
  Fixture f(
      [&, gate](int fd, const std::string&) {
        LoopbackServer::write_all(fd, head("200 OK", body.size()) + body.substr(0, 1000));
        gate.wait_for(10s);  // then nothing more arrives
      },
      body, 1s);
  auto first = std::async(std::launch::async, [&] { return f.error_of(); });
  while (!std::filesystem::exists(f.part_path())) std::this_thread::sleep_for(5ms);
  // The .part file exists, so the first download holds this model. The second call must be refused
  // at once instead of waiting or writing to the same file.
  EXPECT_EQ(f.error_of(), "The speech model base.en is already downloading.");
  const std::string stalled = first.get();
  // Released only after the result is in: a connection closed earlier would give the same
  // "Download interrupted: " prefix and hide whether the stall limit works.
  release.set_value();
  EXPECT_EQ(stalled.rfind("Download interrupted: ", 0), 0u) << stalled;
  EXPECT_FALSE(std::filesystem::exists(f.part_path()));
}

TEST(ModelDownload, CancelEndsATricklingTransferAndTheModelCanBeDownloadedAgain) {
  const std::string body = body_of(300000);
  std::atomic<int> connections{0};
  std::atomic<bool> closing{false};
  Fixture f(
      [&](int fd, const std::string&) {
        // Only the first connection trickles; the download after the cancel gets the whole body at
        // once.
        if (connections++ > 0) {
          LoopbackServer::write_all(fd, head("200 OK", body.size()) + body);
          return;
        }
        // 2 KB every 100 ms, far below the stall rule and the 1 MB progress step.
        LoopbackServer::write_all(fd, head("200 OK", body.size()));
        for (size_t at = 0; at < body.size() && !closing; at += 2048) {
          if (::send(fd, body.data() + at, 2048, MSG_NOSIGNAL) <= 0) return;
          std::this_thread::sleep_for(100ms);
        }
      },
      body);
  auto first = std::async(std::launch::async, [&] { return f.error_of(); });
  // About 20 KB arrive per second, so 2.5 s bring some 50 KB, far below the one million byte step.
  // The two events expected here can only come from the time rule.
  std::this_thread::sleep_for(2500ms);
  {
    std::lock_guard lock(f.mutex);
    ASSERT_GE(f.progress.size(), 2u) << "progress at least once a second";
    EXPECT_GT(f.progress[1].received, f.progress[0].received);
    EXPECT_EQ(f.progress[0].total, body.size());
  }
  auto cancelled_at = std::chrono::steady_clock::now();
  f.downloader->cancel("base.en");
  ASSERT_EQ(first.wait_for(2s), std::future_status::ready) << "the cancel was not seen";
  // Tighter than the 2 s wait above, which only tells a cancel that was never seen from a late
  // one.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 500ms);
  EXPECT_EQ(first.get(), "Download cancelled.");
  EXPECT_FALSE(std::filesystem::exists(f.part_path()));
  EXPECT_FALSE(std::filesystem::exists(f.final_path()));
  closing = true;

  // The cancel must not stick to the name: a new download of the same model runs to its end.
  EXPECT_EQ(f.error_of(), "ok") << "downloadable again";
  EXPECT_TRUE(read_file(f.final_path()).value_or(std::string()) == body);
  // A cancel of a model that is not downloading does nothing.
  f.downloader->cancel("base.en");
}

TEST(ModelDownload, BehindAnHttpsProxyTheServersStatusCounts) {
  // This class is not the LoopbackServer that Fixture uses: it speaks TLS and answers from a queue
  // filled with push().
  testing::LoopbackServer tls(testing::TestCertificates::get());
  testing::ConnectProxy proxy;
  testing::ProxyEnvironment environment(proxy.url());
  HttpClientOptions options;
  options.ca_file = testing::TestCertificates::get().ca_file;
  // Needs its own client, because the shared one does not have the test CA file. The Fixture's own
  // server gets no request, as the base URL points to `tls`.
  Fixture f([](int, const std::string&) {}, "x", 60s, tls.base_url(),
            HttpClient::create(options).release_value());  // cannot fail here
  tls.push(testing::LoopbackServer::respond(404, {"Content-Type: text/plain"}, "Entry not found"));
  // The proxy answers the CONNECT before the server's 404 arrives through the tunnel; the error
  // must name the latter.
  EXPECT_EQ(f.error_of(), "Download failed: HTTP 404 Not Found");
  EXPECT_FALSE(std::filesystem::exists(f.part_path()));
  EXPECT_TRUE(f.progress.empty());
  // Shows that the request did go through the proxy; a direct connection would give the same 404.
  ASSERT_EQ(proxy.connects().size(), 1u);
}

}  // namespace
}  // namespace dravik
