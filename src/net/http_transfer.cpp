/*
 * The reader's half of a transfer: it blocks on the shared TransferState until the network thread
 * has delivered a head, a chunk or an end. wait_head and next_chunk share one wait loop, and
 * read_body repeats next_chunk up to a cap. Taking chunks out lowers the buffered count, which is
 * what lets a paused transfer resume.
 */
#include <algorithm>

#include "net/transfer_state.h"

namespace dravik {
namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

enum class Woke { Ready, TimedOut, Cancelled };

// Waits on the transfer's condition until `ready`, the deadline or the cancel flag, looking at
// the flag every kCancelCheck (nothing signals the condition when it is set).
template <class Predicate>
Woke wait_for(TransferState& state, std::unique_lock<std::mutex>& lock, Deadline deadline,
              CancelWatch cancelled, Predicate ready) {
  for (;;) {
    // Checked before the condition, so a set flag wins even over data that is ready.
    if (cancelled && cancelled->load()) return Woke::Cancelled;
    Deadline until = deadline;
    // With a flag and 120 ms left the waits last about 50, 50 and 20 ms; only the last one ends at
    // the deadline and reports TimedOut.
    if (cancelled) until = std::min(deadline, Deadline::clock::now() + HttpTransfer::kCancelCheck);
    // The predicate is tested even when the deadline has passed, so data already queued is still
    // returned.
    if (state.changed.wait_until(lock, until, ready)) return Woke::Ready;
    if (until == deadline) return Woke::TimedOut;
  }
}

}  // namespace

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (ascii_equal_ignoring_case(key, name)) return value;
  return std::nullopt;
}

HttpTransfer::~HttpTransfer() {
  // A moved-from handle has no state and nothing to abort.
  if (!m_state) return;
  std::function<void()> abort;
  {
    std::lock_guard lock(m_state->mutex);
    m_state->abandoned = true;
    // Copied under the lock because finish clears it, and called after unlocking so that the
    // command queue's mutex is not taken inside this one.
    if (!m_state->done) abort = m_state->request_abort;
  }
  if (abort) abort();
}

HeadWait HttpTransfer::wait_head(Deadline deadline, CancelWatch cancelled) {
  HeadWait out;
  std::unique_lock lock(m_state->mutex);
  Woke woke = wait_for(*m_state, lock, deadline, cancelled,
                       [&] { return m_state->head_ready || m_state->done; });
  if (woke != Woke::Ready) {
    out.outcome = woke == Woke::Cancelled ? WaitOutcome::Cancelled : WaitOutcome::TimedOut;
    return out;
  }
  // Looked at before the error: a transfer that broke after its headers still gives Ready here,
  // and next_chunk reports the failure.
  if (m_state->head_ready) {
    out.outcome = WaitOutcome::Ready;
    out.head = m_state->head;
  } else {
    out.outcome = WaitOutcome::Failed;
    out.error = m_state->error;
  }
  return out;
}

ChunkWait HttpTransfer::next_chunk(Deadline deadline, CancelWatch cancelled) {
  ChunkWait out;
  std::function<void()> resume;
  {
    std::unique_lock lock(m_state->mutex);
    Woke woke = wait_for(*m_state, lock, deadline, cancelled,
                         [&] { return !m_state->chunks.empty() || m_state->done; });
    if (woke == Woke::Cancelled) out.outcome = WaitOutcome::Cancelled;
    if (woke != Woke::Ready) return out;
    // Queued bytes come before the end or error, so what arrived ahead of a failure is still
    // handed out.
    if (!m_state->chunks.empty()) {
      out.outcome = WaitOutcome::Ready;
      out.data = std::move(m_state->chunks.front());
      m_state->chunks.pop_front();
      m_state->buffered -= out.data.size();
      // Resuming waits for the low mark rather than the first free byte, which avoids a pause and
      // resume for each chunk.
      if (m_state->paused && m_state->buffered <= TransferState::kLowWater) {
        m_state->paused = false;
        resume = m_state->request_resume;
      }
    } else if (m_state->error.empty()) {
      out.outcome = WaitOutcome::Ended;
    } else {
      out.outcome = WaitOutcome::Failed;
      out.error = m_state->error;
    }
  }
  if (resume) resume();
  return out;
}

BodyRead HttpTransfer::read_body(std::size_t cap, Deadline deadline, CancelWatch cancelled) {
  BodyRead out;
  for (;;) {
    ChunkWait chunk = next_chunk(deadline, cancelled);
    switch (chunk.outcome) {
      case WaitOutcome::Ready:
        if (out.data.size() + chunk.data.size() > cap) {
          // With a cap of 10, 8 bytes held and 5 arriving, 2 are kept. A body of exactly the cap
          // passes.
          out.data.append(chunk.data, 0, cap - out.data.size());
          out.outcome = WaitOutcome::Failed;
          out.over_cap = true;
          out.error = "The response is larger than " + std::to_string(cap) + " bytes.";
          return out;
        }
        out.data += chunk.data;
        break;
      case WaitOutcome::Ended:
        out.outcome = WaitOutcome::Ready;
        return out;
      case WaitOutcome::Failed:
        out.outcome = WaitOutcome::Failed;
        out.error = std::move(chunk.error);
        return out;
      case WaitOutcome::TimedOut:
      case WaitOutcome::Cancelled:
        // Bytes read so far stay in `data` and have left the queue, so another call continues
        // after them.
        out.outcome = chunk.outcome;
        return out;
    }
  }
}

bool has_control_character(std::string_view text) {
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below 0x20
    // without the cast.
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return true;
  }
  return false;
}

}  // namespace dravik
