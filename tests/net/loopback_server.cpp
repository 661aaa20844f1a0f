/*
 * Plays scripted HTTP responses over real sockets. The constructor binds a port and starts an
 * acceptor thread, which gives each connection a worker thread. A worker reads one request,
 * records it, takes the next script and carries out its steps before closing. The queue, the
 * records, the fallback and the stop flag are shared under m_mutex, which is not held during
 * socket reads and writes. Scripts should be pushed before the request they are meant for.
 */
#include "net/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace dravik::testing {
namespace {

// send may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would kill the test process.
void write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Reads one request: the head, then as many body bytes as Content-Length says.
std::string read_request(int fd) {
  std::string data;
  char buffer[65536];
  std::size_t head_end = std::string::npos;
  std::size_t want = 0;
  for (;;) {
    if (head_end != std::string::npos && data.size() >= want) return data;
    pollfd p{fd, POLLIN, 0};
    // The 5 seconds apply to each wait, not to the whole request; on expiry, whatever has arrived
    // is returned.
    if (::poll(&p, 1, 5000) <= 0) return data;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    if (head_end == std::string::npos) {
      // Searches all the data so far, because the blank line may be split across two reads.
      head_end = data.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      std::size_t length = 0;
      std::string lower;
      for (char c : data.substr(0, head_end))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The 17 skips "\r\ncontent-length:", and strtoull skips the space after it. Without the
      // header the length stays 0 and the request ends with its head.
      if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::strtoull(lower.c_str() + at + 17, nullptr, 10);
      // With head_end at 120 and a length of 5, the request is complete at 129 bytes.
      want = head_end + 4 + length;
    }
  }
}

}  // namespace

std::string status_line(int status) {
  const char* reason = status == 200   ? "OK"
                       : status == 401 ? "Unauthorized"
                       : status == 429 ? "Too Many Requests"
                       : status == 404 ? "Not Found"
                       : status >= 500 ? "Server Error"
                                       : "Status";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason;
}

LoopbackServer::Script LoopbackServer::respond(int status, const std::vector<std::string>& headers,
                                               const std::string& body) {
  std::string head = status_line(status) + "\r\n";
  for (const auto& h : headers) head += h + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return {write(head + body)};
}

LoopbackServer::Script LoopbackServer::chunked(int status, const std::vector<std::string>& headers,
                                               const std::vector<std::string>& chunks,
                                               std::chrono::milliseconds gap, bool finish) {
  std::string head = status_line(status) + "\r\n";
  for (const auto& h : headers) head += h + "\r\n";
  head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  Script script{write(head)};
  char size[32];
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // Pauses go only between chunks: three chunks with a 50 ms gap get two pauses.
    if (i > 0 && gap.count() > 0) script.push_back(pause(gap));
    // Chunk sizes are hexadecimal, so 26 bytes are announced as "1a". Elements must not be empty,
    // as a size of 0 would end the body early.
    std::snprintf(size, sizeof size, "%zx\r\n", chunks[i].size());
    script.push_back(write(size + chunks[i] + "\r\n"));
  }
  script.push_back(finish ? write("0\r\n\r\n") : drop());
  return script;
}

LoopbackServer::LoopbackServer() {
  m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  socklen_t length = sizeof address;
  ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  ::listen(m_listen_fd, 64);
  // Started last, because the thread uses the listening socket at once.
  m_acceptor = std::thread([this] { accept_loop(); });
}

// The stop flag is set under the lock so that a worker about to pause cannot miss the wake-up. The
// acceptor is joined first because it alone adds to m_workers; the joins run without the lock,
// which the workers still need.
LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_stopped_cv.notify_all();
  ::shutdown(m_listen_fd, SHUT_RDWR);
  m_acceptor.join();
  for (auto& worker : m_workers) worker.join();
  ::close(m_listen_fd);
}

void LoopbackServer::push(Script script) {
  std::lock_guard lock(m_mutex);
  m_scripts.push_back(std::move(script));
}

void LoopbackServer::set_fallback(Script script) {
  std::lock_guard lock(m_mutex);
  m_fallback = std::move(script);
}

std::vector<std::string> LoopbackServer::requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::vector<std::chrono::steady_clock::time_point> LoopbackServer::write_times() {
  std::lock_guard lock(m_mutex);
  return m_write_times;
}

bool LoopbackServer::sleep_unless_stopped(std::chrono::milliseconds ms) {
  std::unique_lock lock(m_mutex);
  // wait_for returns the flag, so the result is true when the full time passed and false when the
  // server is stopping. The mutex is released while waiting.
  return !m_stopped_cv.wait_for(lock, ms, [&] { return m_stop; });
}

void LoopbackServer::accept_loop() {
  for (;;) {
    pollfd p{m_listen_fd, POLLIN, 0};
    // The 100 ms limit makes the loop look at m_stop regularly even when no one connects.
    int ready = ::poll(&p, 1, 100);
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) return;
    }
    if (ready <= 0) continue;
    int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Turns off the merging of small writes, so each chunk leaves when its step runs.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(m_mutex);
    m_workers.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  std::string request = read_request(fd);
  // A connection that sends nothing uses up no script and is not recorded.
  if (request.empty()) {
    ::close(fd);
    return;
  }
  Script script;
  {
    // Recording and taking the script under one lock keeps the order of m_requests the same as the
    // order in which scripts are handed out.
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    if (!m_scripts.empty()) {
      script = std::move(m_scripts.front());
      m_scripts.pop_front();
    } else {
      // Copied, not moved, so that it can serve further requests.
      script = m_fallback;
    }
  }
  if (script.empty()) script = respond(500, {}, "no script");
  for (const auto& step : script) {
    if (step.kind == Step::Kind::Write) {
      {
        // The lock ends before the write, since a slow reader can block send and would otherwise
        // hold up every other worker.
        std::lock_guard lock(m_mutex);
        m_write_times.push_back(std::chrono::steady_clock::now());
      }
      write_all(fd, step.bytes);
    } else if (step.kind == Step::Kind::Pause) {
      if (!sleep_unless_stopped(step.pause)) break;
    } else {
      // An abortive close: the peer sees a reset, not a clean end.
      linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      break;
    }
  }
  ::close(fd);
}

}  // namespace dravik::testing
