#include "net/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "net/http_reason.h"

namespace dravik::testing {
namespace {

// One accepted connection, plain or TLS.
struct Connection {
  int fd;
  // Borrowed, not owned: serve() keeps the session alive for as long as the connection is used.
  // Null selects the plain socket calls.
  SSL* ssl = nullptr;
  ssize_t receive(char* buffer, std::size_t size) const {
    if (ssl) return SSL_read(ssl, buffer, static_cast<int>(size));
    return ::recv(fd, buffer, size, 0);
  }
  ssize_t send(const char* data, std::size_t size) const {
    if (ssl) return SSL_write(ssl, data, static_cast<int>(size));
    // Without MSG_NOSIGNAL, writing to a peer that has already closed would raise SIGPIPE, which
    // by default ends the whole test process.
    return ::send(fd, data, size, MSG_NOSIGNAL);
  }
};

// Loops because one send may take only part of the bytes. A failed send ends it silently, so
// callers cannot tell that the peer has gone.
void write_all(const Connection& c, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = c.send(bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void write_all(int fd, const std::string& bytes) { write_all(Connection{fd}, bytes); }

// Leaves the port at 0 so that the kernel assigns a free one, then reads it back into `port`.
// Servers can therefore run side by side without agreeing on numbers.
int listen_on_loopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  ::listen(fd, 64);
  return fd;
}

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads one request: the head, then as many body bytes as Content-Length says.
std::string read_request(const Connection& c) {
  int fd = c.fd;
  std::string data;
  char buffer[65536];
  std::size_t head_end = std::string::npos;
  std::size_t want = 0;
  for (;;) {
    // `want` is still 0 until the head is complete, so the size test counts only once the blank
    // line has been found.
    if (head_end != std::string::npos && data.size() >= want) return data;
    pollfd p{fd, POLLIN, 0};
    // Bytes that OpenSSL has already decrypted no longer make the socket readable, so polling
    // while some are pending could wait the full 5 seconds for nothing. A timeout returns whatever
    // has arrived, perhaps an empty string.
    if ((!c.ssl || SSL_pending(c.ssl) == 0) && ::poll(&p, 1, 5000) <= 0) return data;
    ssize_t n = c.receive(buffer, sizeof buffer);
    if (n <= 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      std::size_t length = 0;
      std::string lower;
      for (char c : data.substr(0, head_end))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The search text is 17 characters long, hence the offset to the value; strtoull skips the
      // space before the digits. The leading line break keeps a longer header name that ends the
      // same way from matching.
      if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::strtoull(lower.c_str() + at + 17, nullptr, 10);
      // Counts the head, its 4-byte blank-line ending and the body: a head ending at 100 with
      // Content-Length 20 gives 124.
      want = head_end + 4 + length;
    }
  }
}

// Hands each connection to `serve` on a thread of its own, kept in `workers`, until `stop` is set;
// `mutex` guards both.
void accept_until_stopped(int listen_fd, std::mutex& mutex, const bool& stop,
                          std::vector<std::thread>& workers,
                          const std::function<void(int)>& serve) {
  for (;;) {
    pollfd p{listen_fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 100);
    {
      // The stop flag is checked before `ready`, so a loop woken by the listener's shutdown leaves
      // without trying to accept. The 100 ms poll bounds the wait if nothing wakes it.
      std::lock_guard lock(mutex);
      if (stop) return;
    }
    if (ready <= 0) continue;
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Sends small writes at once instead of letting the kernel hold them back to merge, so that
    // separate script steps are not delayed.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex);
    // Copies `serve` into the thread, because the worker can outlive this call and the function
    // object the reference names.
    workers.emplace_back([serve, fd] { serve(fd); });
  }
}

}  // namespace

const TestCertificates& TestCertificates::get() {
  static const TestCertificates made = [] {
    char folder[] = "/tmp/dravik-test-ca-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    std::string dir = folder;
    TestCertificates c{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    std::string ca_key = dir + "/ca.key", request = dir + "/server.csr", ext = dir + "/ext.cnf";
    std::FILE* f = std::fopen(ext.c_str(), "w");
    if (!f) std::abort();
    std::fputs("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n", f);
    std::fclose(f);
    // The order matters: the third command signs the second's request with the key and certificate
    // made by the first.
    bool ok =
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Dravik-test-CA -keyout " +
            ca_key + " -out " + c.ca_file) &&
        run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + c.key_file +
            " -out " + request) &&
        run("openssl x509 -req -in " + request + " -CA " + c.ca_file + " -CAkey " + ca_key +
            " -CAcreateserial -days 2 -extfile " + ext + " -out " + c.cert_file);
    if (!ok) {
      std::fprintf(stderr, "openssl could not make the test certificates\n");
      std::abort();
    }
    // An atexit handler cannot capture, so the folder name is copied to static storage, where it
    // is still readable at exit.
    static char made_folder[sizeof folder];
    std::memcpy(made_folder, folder, sizeof folder);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made_folder, ignored);
    });
    return c;
  }();
  return made;
}

std::string status_line(int status) {
  std::string_view reason = http_reason_phrase(status);
  if (reason.front() == '<') reason = "Status";  // a status without a standard phrase
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason);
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
  // Sizes go out in hexadecimal: a 26-byte element is preceded by "1a". Elements must not be
  // empty, since a zero size ends the body. Three elements with a gap and `finish` give seven
  // steps: the head, three chunks with two pauses between them, and the terminator; five of these
  // are writes and appear in write_times().
  char size[32];
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0 && gap.count() > 0) script.push_back(pause(gap));
    std::snprintf(size, sizeof size, "%zx\r\n", chunks[i].size());
    script.push_back(write(size + chunks[i] + "\r\n"));
  }
  script.push_back(finish ? write("0\r\n\r\n") : drop());
  return script;
}

LoopbackServer::LoopbackServer() {
  m_listen_fd = listen_on_loopback(m_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackServer::LoopbackServer(const TestCertificates& tls) {
  // The context is complete before the acceptor starts, because workers read m_tls without the
  // lock.
  m_tls = SSL_CTX_new(TLS_server_method());
  if (!m_tls || SSL_CTX_use_certificate_file(m_tls, tls.cert_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(m_tls, tls.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    std::abort();
  m_listen_fd = listen_on_loopback(m_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_stopped_cv.notify_all();
  ::shutdown(m_listen_fd, SHUT_RDWR);
  // Once the acceptor has ended, m_workers can no longer grow, so it is walked without the lock.
  // The TLS context goes last because running workers still use it.
  m_acceptor.join();
  for (auto& worker : m_workers) worker.join();
  ::close(m_listen_fd);
  if (m_tls) SSL_CTX_free(m_tls);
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

// Returns true when the full pause has passed and false as soon as the server is stopping. The
// wait releases the mutex, so other connections carry on meanwhile.
bool LoopbackServer::sleep_unless_stopped(std::chrono::milliseconds ms) {
  std::unique_lock lock(m_mutex);
  return !m_stopped_cv.wait_for(lock, ms, [&] { return m_stop; });
}

void LoopbackServer::accept_loop() {
  accept_until_stopped(m_listen_fd, m_mutex, m_stop, m_workers, [this](int fd) { serve(fd); });
}

void LoopbackServer::serve(int fd) {
  struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };
  std::unique_ptr<SSL, SslDeleter> ssl(m_tls ? SSL_new(m_tls) : nullptr);
  Connection connection{fd, ssl.get()};
  if (ssl) {
    SSL_set_fd(ssl.get(), fd);
    if (SSL_accept(ssl.get()) != 1) {
      ::close(fd);
      return;
    }
  }
  std::string request = read_request(connection);
  // A connection that sends nothing is neither recorded nor given a script, so it does not use up
  // one meant for a real request.
  if (request.empty()) {
    ::close(fd);
    return;
  }
  Script script;
  {
    // Recording and choosing happen under one lock, so requests and queued scripts pair up in the
    // same order. A queued script is moved out, while the fallback is copied because it serves
    // again.
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    if (!m_scripts.empty()) {
      script = std::move(m_scripts.front());
      m_scripts.pop_front();
    } else {
      script = m_fallback;
    }
  }
  if (script.empty()) script = respond(500, {}, "no script");
  for (const auto& step : script) {
    if (step.kind == Step::Kind::Write) {
      {
        // The lock covers only the timestamp; holding it during the write would let one slow peer
        // stall every other connection.
        std::lock_guard lock(m_mutex);
        m_write_times.push_back(std::chrono::steady_clock::now());
      }
      write_all(connection, step.bytes);
    } else if (step.kind == Step::Kind::Pause) {
      if (!sleep_unless_stopped(step.pause)) break;
    } else {
      // An abortive close: the peer sees a reset, not a clean end.
      linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      break;
    }
  }
  if (ssl) SSL_shutdown(ssl.get());
  ::close(fd);
}

ProxyEnvironment::ProxyEnvironment(const std::string& url) {
  ::setenv("https_proxy", url.c_str(), 1);
  for (const char* name : {"no_proxy", "NO_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(name);
}

ProxyEnvironment::~ProxyEnvironment() { ::unsetenv("https_proxy"); }

ConnectProxy::ConnectProxy() {
  m_listen_fd = listen_on_loopback(m_port);
  m_acceptor = std::thread([this] { accept_loop(); });
}

ConnectProxy::~ConnectProxy() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  ::shutdown(m_listen_fd, SHUT_RDWR);
  m_acceptor.join();
  // Relays check m_stop at least every 100 ms while idle, so they end without a condition
  // variable.
  for (auto& worker : m_workers) worker.join();
  ::close(m_listen_fd);
}

std::vector<std::string> ConnectProxy::connects() {
  std::lock_guard lock(m_mutex);
  return m_connects;
}

void ConnectProxy::accept_loop() {
  accept_until_stopped(m_listen_fd, m_mutex, m_stop, m_workers, [this](int fd) { relay(fd); });
}

void ConnectProxy::relay(int client) {
  // Relies on the client waiting for the 200 before it sends tunnel bytes: anything that arrives
  // with the head stays in `head` and is not forwarded.
  std::string head = read_request(Connection{client});
  std::string line = head.substr(0, head.find("\r\n"));
  {
    std::lock_guard lock(m_mutex);
    // Recorded before the target is checked, so refused attempts show up in connects() too.
    m_connects.push_back(line);
  }
  // "CONNECT 127.0.0.1:<port> HTTP/1.1": only loopback targets are relayed.
  auto colon = line.rfind(':');
  if (line.rfind("CONNECT 127.0.0.1:", 0) != 0 || colon == std::string::npos) {
    write_all(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    ::close(client);
    return;
  }
  int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1)));
  if (::connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    write_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    ::close(target);
    ::close(client);
    return;
  }
  write_all(client, "HTTP/1.1 200 Connection established\r\nProxy-Agent: loopback-proxy\r\n\r\n");
  pollfd ends[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
  char buffer[65536];
  for (;;) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) break;
    }
    if (::poll(ends, 2, 100) < 0) break;
    bool closed = false;
    for (int i = 0; i < 2 && !closed; ++i) {
      // Hang-ups and errors also go on to recv, whose result of zero or less then marks the tunnel
      // as closed.
      if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        closed = true;
      else
        write_all(ends[1 - i].fd, std::string(buffer, static_cast<std::size_t>(n)));
    }
    // The end of either side closes both; there is no half-open state.
    if (closed) break;
  }
  ::close(target);
  ::close(client);
}

}  // namespace dravik::testing
