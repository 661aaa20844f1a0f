#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dravik {

// An unbounded first-in-first-out queue between threads. Senders are counted: receive() fails
// (returns nothing) once every Sender is gone and the queue is empty. Any thread may send or
// receive.
template <typename T>
class Channel {
  struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    Sender(const Sender& other) : m_shared(other.m_shared) { attach(); }
    Sender(Sender&& other) noexcept : m_shared(std::move(other.m_shared)) {}
    Sender& operator=(Sender other) {
      std::swap(m_shared, other.m_shared);
      return *this;
    }
    ~Sender() { release(); }

    // Returns false when the receiver is gone; the value is then dropped.
    bool send(T value) const {
      if (!m_shared) return false;
      {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->receiver_alive) return false;
        m_shared->queue.push_back(std::move(value));
      }
      m_shared->ready.notify_one();
      return true;
    }

    // Gives up this sending end early, as its destruction would.
    void release() {
      if (!m_shared) return;
      bool last;
      {
        std::lock_guard lock(m_shared->mutex);
        last = --m_shared->senders == 0;
      }
      if (last) m_shared->ready.notify_all();
      m_shared.reset();
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) { attach(); }
    void attach() {
      if (!m_shared) return;
      std::lock_guard lock(m_shared->mutex);
      ++m_shared->senders;
    }
    std::shared_ptr<Shared> m_shared;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
      if (!m_shared) return;
      std::lock_guard lock(m_shared->mutex);
      m_shared->receiver_alive = false;
      m_shared->queue.clear();
    }

    // Blocks until a value arrives; nothing once every sender is gone and the queue is empty.
    std::optional<T> receive() {
      std::unique_lock lock(m_shared->mutex);
      m_shared->ready.wait(lock, [&] { return !m_shared->queue.empty() || m_shared->senders == 0; });
      return pop_locked();
    }

    // Like receive(), but gives up after `timeout`; `closed` tells the two empty outcomes apart.
    template <typename Duration>
    std::optional<T> receive_for(Duration timeout, bool* closed = nullptr) {
      std::unique_lock lock(m_shared->mutex);
      m_shared->ready.wait_for(lock, timeout,
                               [&] { return !m_shared->queue.empty() || m_shared->senders == 0; });
      if (closed) *closed = m_shared->queue.empty() && m_shared->senders == 0;
      return pop_locked();
    }

    std::optional<T> try_receive() {
      std::lock_guard lock(m_shared->mutex);
      return pop_locked();
    }

   private:
    friend class Channel;
    explicit Receiver(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::optional<T> pop_locked() {
      if (m_shared->queue.empty()) return std::nullopt;
      T value = std::move(m_shared->queue.front());
      m_shared->queue.pop_front();
      return value;
    }
    std::shared_ptr<Shared> m_shared;
  };

  static std::pair<Sender, Receiver> create() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace dravik
