/*
 * Runs one blocking libcurl GET and turns libcurl's C callbacks into the caller's on_head and
 * on_chunk. A Transfer on the stack of get carries the state shared by get, on_header and on_body.
 * send_head can be reached from all three, and head_sent keeps on_head to a single call that comes
 * before the first on_chunk. When a callback refuses, stopped is set and libcurl is made to abort,
 * which get reports as Outcome::stopped instead of an error.
 */
#include <curl/curl.h>

#include <memory>

#include "transcribe/model_fetcher.h"

namespace dravik {

namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
  const std::function<bool(const HttpHead&)>* on_head;
  const std::function<bool(std::string_view)>* on_chunk;
  CURL* curl;
  bool head_sent = false;
  bool stopped = false;
};

bool send_head(Transfer& transfer) {
  if (transfer.head_sent) return true;
  transfer.head_sent = true;
  HttpHead head;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &head.status);
  // libcurl reports -1 for an unknown length, which leaves content_length unset. A length of 0 is
  // a real one and is passed on.
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    head.content_length = static_cast<uint64_t>(length);
  }
  if (!(*transfer.on_head)(head)) transfer.stopped = true;
  return !transfer.stopped;
}

// Headers of redirect responses pass through here too; the head is taken from the final one at
// the blank line that ends a non-redirect response's headers.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  try {
    if (bytes <= 2 && (data[0] == '\r' || data[0] == '\n')) {
      long status = 0;
      curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
      // Informational 1xx responses and redirects send no head here, while 304 counts as final. A
      // 3xx response that is not followed gets its head sent later, from on_body or after the
      // transfer.
      const bool redirect = status >= 300 && status < 400 && status != 304;
      if (status >= 200 && !redirect && !send_head(transfer)) return 0;
    }
  } catch (...) {
    // Exceptions must not pass through libcurl's C frames, so one thrown by a callback becomes a
    // stop.
    transfer.stopped = true;
    return 0;
  }
  return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  try {
    if (!send_head(transfer)) return 0;
    if (!(*transfer.on_chunk)(std::string_view(data, bytes))) {
      transfer.stopped = true;
      return 0;
    }
  } catch (...) {
    transfer.stopped = true;
    return 0;
  }
  return bytes;
}

class CurlModelFetcher final : public ModelFetcher {
 public:
  explicit CurlModelFetcher(std::string user_agent) : m_user_agent(std::move(user_agent)) {}

  Result<Outcome> get(const std::string& url, std::chrono::milliseconds stall_timeout,
                      const std::function<bool(const HttpHead&)>& on_head,
                      const std::function<bool(std::string_view)>& on_chunk) override {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return make_error("could not start an HTTP transfer");
    Transfer transfer{&on_head, &on_chunk, curl.get()};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, m_user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // Keeps libcurl from using signals for timeouts, which matters when transfers run in a process
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Less than one byte per second for the whole stall period ends the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The option takes whole seconds and 0 would switch the check off, so 500 ms becomes 1 and
    // 60000 ms becomes 60.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<long>(1, stall_timeout.count() / 1000)));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(c);
    // Checked before code, since an abort asked for by a callback also makes curl_easy_perform
    // return an error.
    if (transfer.stopped) return Outcome::stopped;
    if (code != CURLE_OK) return make_error(error[0] ? std::string(error) : std::string(curl_easy_strerror(code)));
    // Covers a response whose head was not sent yet, such as an unfollowed 3xx without a body.
    if (!send_head(transfer)) return Outcome::stopped;
    return Outcome::complete;
  }

 private:
  std::string m_user_agent;
};

}  // namespace

std::unique_ptr<ModelFetcher> make_curl_model_fetcher(std::string user_agent) {
  return std::make_unique<CurlModelFetcher>(std::move(user_agent));
}

}  // namespace dravik
