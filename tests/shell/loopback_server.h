/*
 * Gives a test a real TCP endpoint to talk to. The constructor binds, listens and starts one
 * thread; that thread takes one connection at a time, reads from it once, records the first line,
 * replies and closes. The test's thread and the serving thread share the recorded lines under a
 * mutex and a stop flag that is atomic, while the body is set before the thread starts and not
 * changed afterwards.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::testing {

// A small HTTP server on 127.0.0.1 that answers every request with one HTML body and records
// the request lines it saw.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string body) : m_body(std::move(body)) {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero from this initialisation, so the kernel picks a free one and getsockname
    // has to be asked which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    ::listen(m_socket, 16);
    m_thread = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // The flag must be set before the join or serve() would not end, and the socket is closed only
    // after the join because the loop still polls it.
    m_stop = true;
    m_thread.join();
    ::close(m_socket);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::string> requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  void serve() {
    while (!m_stop) {
      pollfd ready{m_socket, POLLIN, 0};
      // The 50 ms timeout lets the loop look at m_stop again when no client comes, which bounds
      // the destructor's wait.
      if (::poll(&ready, 1, 50) <= 0) continue;
      int client = ::accept(m_socket, nullptr, nullptr);
      if (client < 0) continue;
      char buffer[4096];
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got > 0) {
        std::string request(buffer, static_cast<std::size_t>(got));
        {
          std::lock_guard lock(m_mutex);
          // Without a line end in the buffer, find returns npos and substr keeps everything
          // received.
          m_requests.push_back(request.substr(0, request.find("\r\n")));
        }
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(m_body.size()) + "\r\n\r\n" + m_body;
        (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }

  std::string m_body;
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

}  // namespace dravik::testing
