#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace dravik::testing {

// A certificate authority made once per test process (openssl, in a fresh temporary folder)
// and a certificate it signed for 127.0.0.1. A client trusts the servers by trusting ca_file.
struct TestCertificates {
  std::string ca_file, cert_file, key_file;
  static const TestCertificates& get();
};

// A plain HTTP/1.1 server on 127.0.0.1 with exact control of the wire: each request takes the
// next script, whose steps write bytes, pause or drop the connection. Every raw request (head
// and body) is recorded. The connection closes after each script.
class LoopbackServer {
 public:
  struct Step {
    enum class Kind { Write, Pause, Drop } kind;
    std::string bytes;
    std::chrono::milliseconds pause{0};
  };
  using Script = std::vector<Step>;

  LoopbackServer();
  // The same server speaking TLS with the test certificate.
  explicit LoopbackServer(const TestCertificates& tls);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string base_url() const {
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
  }
  int port() const { return m_port; }

  // Scripts are served in the order pushed; without one a request gets the fallback script,
  // a 500 unless set_fallback chose another.
  void push(Script script);
  void set_fallback(Script script);
  std::vector<std::string> requests();
  // When each Write step began, across every connection, in order.
  std::vector<std::chrono::steady_clock::time_point> write_times();

  static Step write(std::string bytes) { return {Step::Kind::Write, std::move(bytes), {}}; }
  static Step pause(std::chrono::milliseconds ms) { return {Step::Kind::Pause, {}, ms}; }
  static Step drop() { return {Step::Kind::Drop, {}, {}}; }

  // A whole response with Content-Length.
  static Script respond(int status, const std::vector<std::string>& headers,
                        const std::string& body);
  // A chunked response, one HTTP chunk per element with `gap` between them; `finish` writes the
  // terminating chunk, otherwise the connection drops after the last element.
  static Script chunked(int status, const std::vector<std::string>& headers,
                        const std::vector<std::string>& chunks,
                        std::chrono::milliseconds gap = std::chrono::milliseconds(0),
                        bool finish = true);

 private:
  void accept_loop();
  void serve(int fd);
  bool sleep_unless_stopped(std::chrono::milliseconds ms);

  SSL_CTX* m_tls = nullptr;  // owned; null for plain HTTP
  int m_listen_fd = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::condition_variable m_stopped_cv;
  bool m_stop = false;
  std::deque<Script> m_scripts;
  Script m_fallback;
  std::vector<std::string> m_requests;
  std::vector<std::chrono::steady_clock::time_point> m_write_times;
  std::vector<std::thread> m_workers;
  std::thread m_acceptor;
};

// An office-style https proxy on 127.0.0.1: takes "CONNECT host:port", answers with its own
// "200 Connection established" block and relays bytes both ways. Records each CONNECT line.
class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::string> connects();

 private:
  void accept_loop();
  void relay(int client);

  int m_listen_fd = -1;
  int m_port = 0;
  std::mutex m_mutex;
  bool m_stop = false;
  std::vector<std::string> m_connects;
  std::vector<std::thread> m_workers;
  std::thread m_acceptor;
};

// Sets https_proxy (and clears the other proxy variables) for its lifetime, as an office desktop
// has it; libcurl reads them at each transfer.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& url);
  ~ProxyEnvironment();
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;
};

// "HTTP/1.1 <status> <reason>".
std::string status_line(int status);

}  // namespace dravik::testing
