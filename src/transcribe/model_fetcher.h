#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace dravik {

struct FetchHead {
  long status = 0;
  std::optional<uint64_t> content_length;
};

// What the model download needs of an HTTP client: one streamed GET that follows redirects.
class ModelFetcher {
 public:
  // stopped: a callback returned false; cancelled: the caller's flag was set.
  enum class Outcome { complete, stopped, cancelled };

  virtual ~ModelFetcher() = default;

  // Calls on_head once with the final response's head, then on_chunk for each body piece as it
  // arrives. Fails with the client's description of a transport error, also one that happens
  // midway (the caller tells the two apart by whether on_head ran). A transfer that receives no
  // byte for `stall_timeout` fails. Setting `cancelled` ends the transfer within a fraction of a
  // second, also while nothing arrives.
  virtual Result<Outcome> get(const std::string& url, std::chrono::milliseconds stall_timeout,
                              const std::atomic<bool>& cancelled,
                              const std::function<bool(const FetchHead&)>& on_head,
                              const std::function<bool(std::string_view)>& on_chunk) = 0;
};

class HttpClient;

// The fetcher on the process's shared HTTP client (its user agent, connect limit and redirect
// policy). `client` must outlive every download.
std::unique_ptr<ModelFetcher> make_http_model_fetcher(std::shared_ptr<HttpClient> client);

}  // namespace dravik
