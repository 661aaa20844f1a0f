/*
 * Serves scripted HTTP responses on a loopback port for the download tests. The constructor has
 * the socket listening before it starts the thread, so a client can connect as soon as the object
 * exists. The thread reads each request up to the blank line, stores its first line under m_mutex,
 * calls the handler and closes the connection. The destructor ends the loop and joins, so a
 * handler that blocks delays destruction.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik {

// A raw HTTP server on 127.0.0.1 for download tests: each connection's request head is recorded
// and `respond` writes whatever bytes it likes to the socket (exact control over heads, chunk
// timing and drops). Connections are served one at a time on the server's thread.
class LoopbackServer {
 public:
  using Respond = std::function<void(int fd, const std::string& request)>;

  // The port is left at zero, so the system picks a free one and getsockname reads it back for
  // base_url(). Tests can therefore run side by side without agreeing on ports.
  explicit LoopbackServer(Respond respond) : m_respond(std::move(respond)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 8);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // Set before the socket is shut down, so a thread coming back from a handler leaves the loop.
    // The shutdown wakes a thread still waiting in accept.
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    ::close(m_listen);
    m_thread.join();
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::string> requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

  // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that hung up
  // into an error return instead of a SIGPIPE that would end the test process.
  static void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  void serve() {
    while (!m_stopping) {
      const int fd = ::accept(m_listen, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A client that closes early still gets recorded and handed to the handler, with whatever
        // arrived.
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request.substr(0, request.find("\r\n")));
      }
      m_respond(fd, request);
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }

  Respond m_respond;
  int m_listen = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

}  // namespace dravik
