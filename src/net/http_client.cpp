/*
 * Runs HTTP requests on one network thread that drives a libcurl multi handle. A caller's thread
 * builds and configures a transfer in NetworkLoop::start, then posts a command that hands it to
 * the network thread; resuming and aborting go through the same queue. The libcurl callbacks fill
 * a TransferState shared with the caller's HttpTransfer, under that state's mutex, and finish
 * marks it done. Apart from curl_multi_wakeup, the multi handle is used off the network thread
 * only after that thread has been joined.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/diag_log.h"
#include "net/curl_error.h"
#include "net/curl_handles.h"
#include "net/transfer_state.h"

namespace dravik {
namespace {

// The longest wait of an idle network thread; posted work wakes it at once.
constexpr int kIdleWaitMs = 3'600'000;

// What the network thread keeps for one running transfer.
struct Running {
  CurlEasy easy;
  CurlSlist headers;
  // CURLOPT_CURLU keeps the pointer without copying, so the parsed address must live as long as
  // the transfer.
  CurlUrl url;
  // CURLOPT_POSTFIELDS does not copy either: this string must not change or move while the
  // transfer runs.
  std::string body;
  std::shared_ptr<TransferState> state;
  bool follow = true;
  int status = 0;  // of the response whose headers are arriving
  // Filled without a lock, as only the network thread sees it until it is moved into the shared
  // head.
  HttpHeaders pending_headers;
  char error_detail[CURL_ERROR_SIZE] = {};
};

// A state that is done from the start, so waits return Failed at once. It has no resume or abort
// callback because no transfer stands behind it.
std::shared_ptr<TransferState> failed_state(std::string error) {
  auto state = std::make_shared<TransferState>();
  state->done = true;
  state->error = std::move(error);
  return state;
}

// libcurl calls this on the network thread once per header line. Any return value other than size
// * count makes it fail the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* run = static_cast<Running*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line starts another response, so headers of an interim or redirecting one are
    // dropped here.
    run->pending_headers.clear();
    auto space = line.find(' ');
    // For "HTTP/1.1 404 Not Found" the space is at 8, and the three characters from 9 give 404.
    run->status = space == std::string_view::npos
                      ? 0
                      : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    return size * count;
  }
  if (!line.empty()) {
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      run->pending_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
  }
  // The blank line closing one response's headers: interim and followed responses are skipped.
  bool interim = run->status >= 100 && run->status < 200;
  // A 3xx without Location, such as 304, is a final response. With Redirects::Refuse each 3xx is
  // final, so the caller sees the redirect itself.
  bool followed = run->follow && run->status >= 300 && run->status < 400 &&
                  HttpHead{run->status, run->pending_headers}.header("location").has_value();
  if (interim || followed) return size * count;
  std::lock_guard lock(run->state->mutex);
  // Only the first final response sets the head; a later blank line leaves it unchanged.
  if (!run->state->head_ready) {
    run->state->head_ready = true;
    run->state->head = HttpHead{run->status, std::move(run->pending_headers)};
  }
  run->state->changed.notify_all();
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* run = static_cast<Running*>(user);
  std::lock_guard lock(run->state->mutex);
  if (run->state->abandoned) return 0;  // aborts the transfer
  // Tested before appending, so the buffer can pass the mark by at most one delivery. libcurl
  // keeps the refused bytes and delivers them again after the resume, so nothing is stored here.
  if (run->state->buffered >= TransferState::kHighWater) {
    run->state->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  run->state->chunks.emplace_back(data, size * count);
  run->state->buffered += size * count;
  run->state->changed.notify_all();
  return size * count;
}

}  // namespace

class NetworkLoop {
 public:
  NetworkLoop(CurlMulti multi, HttpClientOptions options)
      : m_multi(std::move(multi)), m_options(std::move(options)) {
    // Started in the body rather than the initializer list, because run() uses members declared
    // after m_multi, which must be constructed first.
    m_thread = std::thread([this] { run(); });
  }
  ~NetworkLoop() {
    // Set before the wakeup; in the other order the thread could wake, still see false and go back
    // to a long poll.
    m_stop = true;
    curl_multi_wakeup(m_multi.get());
    // m_running belongs to the network thread, so it may be touched here only after the join.
    m_thread.join();
    // Commands posted after the last pass: their adds must still be finished below.
    for (auto& command : m_commands) command();
    for (auto& [easy, run] : m_running) {
      curl_multi_remove_handle(m_multi.get(), easy);
      finish(*run, "The network client shut down.");
    }
  }

  // Runs on the caller's thread. A refused request returns a failed state, which converts to an
  // HttpTransfer, so callers meet refusals and network errors the same way.
  HttpTransfer start(HttpRequest request) {
    for (const auto& [name, value] : request.headers) {
      // The value may be a key: name the header, never quote its value.
      if (has_control_character(name) || has_control_character(value) || name.empty())
        return failed_state("The header " +
                            (has_control_character(name) ? std::string("name") : name) +
                            " contains a control character.");
    }
    // Parsed without scheme guessing: "example.com/v1" is refused, not sent as plain http.
    CurlUrl url(curl_url());
    if (!url) return failed_state("The network client could not start a request.");
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0);
        code != CURLUE_OK)
      return failed_state("The address \"" + request.url +
                          "\" is not a full http or https address (" + curl_url_error_text(code) +
                          ").");
    // Held by pointer because libcurl stores the addresses of this object and its error buffer.
    // Passing ownership on to the shared_ptr below keeps the address unchanged.
    auto run = std::make_unique<Running>();
    run->url = std::move(url);
    run->state = std::make_shared<TransferState>();
    run->follow = request.redirects == Redirects::Follow;
    run->body = std::move(request.body);
    CurlEasy easy(curl_easy_init());
    if (!easy) return failed_state("The network client could not start a request.");
    CURL* e = easy.get();
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
      // libcurl sends "Name;" as a header with an empty value, while "Name:" with nothing after it
      // would remove the header.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    // libcurl would otherwise add "Expect: 100-continue" to large bodies.
    list = curl_slist_append(list, "Expect:");
    run->headers.reset(list);
    curl_easy_setopt(e, CURLOPT_CURLU, run->url.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect to plain http ends the transfer with an error, even when the first address was
    // http.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, run->follow ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for timeouts, which does not work reliably in a threaded
    // process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Limits connecting only. How long a response may take is up to the deadlines given to
    // HttpTransfer's waits.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_options.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_USERAGENT, m_options.user_agent.c_str());
    // Behind an https proxy the "200 Connection established" of the CONNECT is not the server's.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!m_options.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, m_options.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, run.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, run.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, run->error_detail);
    if (request.method == "POST" || !run->body.empty()) {
      // The explicit size lets a body contain zero bytes and gives an empty POST a length of 0.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(run->body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, run->body.data());
    }
    // Replaces just the verb: a PUT with a body is still set up through the POST fields above.
    if (request.method != "GET" && request.method != "POST")
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    run->easy = std::move(easy);

    std::weak_ptr<TransferState> weak = run->state;
    CURL* key = e;
    // Both callbacks only post, so a consumer's thread never touches the easy handle. They are set
    // before add is posted, since from then on the network thread may clear them in finish.
    run->state->request_resume = [this, key] { post([this, key] { resume(key); }); };
    run->state->request_abort = [this, key] { post([this, key] { abort(key); }); };
    auto state = run->state;
    // std::function needs a copyable callable, so the unique_ptr becomes a shared_ptr before it is
    // captured.
    post([this, r = std::shared_ptr<Running>(std::move(run))]() mutable { add(std::move(r)); });
    return state;
  }

 private:
  void post(std::function<void()> command) {
    {
      std::lock_guard lock(m_commands_mutex);
      m_commands.push_back(std::move(command));
    }
    // May be called from any thread. If the loop is not polling at that moment, its next poll
    // returns at once, so the command is not left waiting.
    curl_multi_wakeup(m_multi.get());
  }

  void add(std::shared_ptr<Running> run) {
    CURL* easy = run->easy.get();
    CURLMcode code = curl_multi_add_handle(m_multi.get(), easy);
    if (code != CURLM_OK) {
      finish(*run, curl_multi_error_text(code));
      return;
    }
    m_running.emplace(easy, std::move(run));
  }

  void resume(CURL* easy) {
    // A key no longer in the map belongs to a transfer that has ended. Unpausing may call on_body
    // right away, which locks the state's mutex, so that mutex must not be held here.
    if (m_running.count(easy)) curl_easy_pause(easy, CURLPAUSE_CONT);
  }

  void abort(CURL* easy) {
    auto it = m_running.find(easy);
    if (it == m_running.end()) return;
    // The handle must leave the multi before erase drops the Running, which owns the handle and
    // the buffers libcurl points to.
    curl_multi_remove_handle(m_multi.get(), easy);
    finish(*it->second, "The request was abandoned.");
    m_running.erase(it);
  }

  // Ends the transfer for its reader; an empty error means success. Chunks already queued stay
  // readable, and clearing the callbacks stops later resume or abort requests.
  static void finish(Running& run, std::string error) {
    std::lock_guard lock(run.state->mutex);
    run.state->done = true;
    run.state->error = std::move(error);
    run.state->request_resume = nullptr;
    run.state->request_abort = nullptr;
    run.state->changed.notify_all();
  }

  void run() {
    try {
      while (!m_stop) {
        std::deque<std::function<void()>> commands;
        {
          std::lock_guard lock(m_commands_mutex);
          // Taken out in one swap so that commands run unlocked and other threads can post
          // meanwhile. Running them before curl_multi_perform starts a new transfer in the same
          // pass.
          commands.swap(m_commands);
        }
        for (auto& command : commands) command();
        int still_running = 0;
        curl_multi_perform(m_multi.get(), &still_running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
          if (message->msg != CURLMSG_DONE) continue;
          // Both values are copied first, as the message does not survive
          // curl_multi_remove_handle.
          CURL* easy = message->easy_handle;
          CURLcode result = message->data.result;
          auto it = m_running.find(easy);
          if (it == m_running.end()) continue;
          curl_multi_remove_handle(m_multi.get(), easy);
          finish(*it->second, result == CURLE_OK
                                  ? std::string()
                                  : curl_error_text(result, it->second->error_detail));
          m_running.erase(it);
        }
        // With nothing running only a posted command (woken by curl_multi_wakeup) is awaited,
        // so an idle client does not wake each second.
        curl_multi_poll(m_multi.get(), nullptr, 0, m_running.empty() ? kIdleWaitMs : 1000, nullptr);
      }
    } catch (const std::exception& e) {
      diag_log(std::string("The network thread stopped: ") + e.what());
    } catch (...) {
      diag_log("The network thread stopped.");
    }
  }

  // Declared before m_running, so it is destroyed after the easy handles are freed.
  CurlMulti m_multi;
  HttpClientOptions m_options;
  std::unordered_map<CURL*, std::shared_ptr<Running>> m_running;  // network thread only
  std::mutex m_commands_mutex;
  std::deque<std::function<void()>> m_commands;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  static std::once_flag global_init;
  static CURLcode init_result = CURLE_OK;
  // Normally done by main before any thread starts; this keeps tests and tools safe too.
  std::call_once(global_init, [] { init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init_result != CURLE_OK)
    return Error("The network client could not start: " + curl_error_text(init_result, nullptr));
  CurlMulti multi(curl_multi_init());
  if (!multi) return Error("The network client could not start.");
  // Plain new, because make_shared cannot reach the private constructor.
  return std::shared_ptr<HttpClient>(
      new HttpClient(std::make_unique<NetworkLoop>(std::move(multi), std::move(options))));
}

HttpClient::HttpClient(std::unique_ptr<NetworkLoop> loop) : m_loop(std::move(loop)) {}
// Defaulted here, where NetworkLoop is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
HttpClient::~HttpClient() = default;

HttpTransfer HttpClient::start(HttpRequest request) { return m_loop->start(std::move(request)); }

}  // namespace dravik
