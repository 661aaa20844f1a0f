#pragma once

// Internal to dravik_net: the state one transfer shares between the network thread and the
// thread that holds its HttpTransfer.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "net/http_client.h"

namespace dravik {

class TransferState {
 public:
  // Above this many unread bytes the network thread pauses the transfer until the reader
  // catches up, so a slow reader never makes the client buffer a whole download.
  static constexpr std::size_t kHighWater = 4u << 20;
  static constexpr std::size_t kLowWater = 1u << 20;

  std::mutex mutex;
  std::condition_variable changed;
  bool head_ready = false;
  HttpHead head;
  std::deque<std::string> chunks;
  std::size_t buffered = 0;
  bool paused = false;
  bool done = false;
  std::string error;       // set with done when the transfer failed
  bool abandoned = false;  // the reader dropped its handle

  // Set by the loop: asks the network thread to resume a paused transfer or drop it.
  std::function<void()> request_resume;
  std::function<void()> request_abort;
};

}  // namespace dravik
