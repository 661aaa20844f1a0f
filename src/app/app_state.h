#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/child_process.h"
#include "core/guarded.h"
#include "core/serial_worker.h"
#include "core/settings.h"
#include "desktop/desktop_state.h"

namespace dravik {

// Other subsystems' types, held through shared pointers so this header (and every command
// group) compiles without them; the creator's deleter travels with the pointer.
class HttpClient;       // net/http_client.h
class Store;            // storage: the connection with its own mutex, locked per statement
class ResourceMonitor;  // desktop: process information for the resource snapshot

// The segment ids granted for an automatic answer since the last capture start. Each id is
// granted at most once, so two windows never answer the same line; 0 counts as claimed.
class AutoAnswerClaims {
 public:
  AutoAnswerClaims() { reset(); }
  // True the first time `segment_id` is asked for.
  bool claim(std::int64_t segment_id) { return m_claimed.insert(segment_id).second; }
  void reset() {
    m_claimed.clear();
    m_claimed.insert(0);
  }

 private:
  std::unordered_set<std::int64_t> m_claimed;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The one process-wide state, built by the set-up step and registered with the shell; it lives
// until the process ends. The data folder, settings, capture slot and window flags come from
// DesktopState, so the window operations below app/ can take them without knowing this type.
// Each guarded member has its own lock: hold one at a time, for one short step (the only
// exception: start_capture takes `capture`, then briefly `settings`).
struct AppState : DesktopState {
  AppState(std::filesystem::path data_dir_in, std::shared_ptr<HttpClient> web_client_in,
           std::shared_ptr<Store> db_in, Settings settings_in,
           std::shared_ptr<ResourceMonitor> monitor_in)
      : DesktopState(std::move(data_dir_in), std::move(settings_in)),
        web_client(std::move(web_client_in)),
        db(std::move(db_in)),
        monitor(std::move(monitor_in)) {}

  const std::shared_ptr<HttpClient> web_client;  // safe from any thread
  const std::shared_ptr<Store> db;               // the store serialises its own statements
  Guarded<std::unordered_map<std::string, CancelFlag>> ai_requests;
  Guarded<std::optional<ChildProcess>> speech;
  Guarded<AutoAnswerClaims> auto_answer_claim;
  Guarded<std::shared_ptr<ResourceMonitor>> monitor;
  // Runs the store's commands in the order they came, off the main thread, so a database held
  // by another process never freezes the windows. Last, so its queued jobs end first.
  SerialWorker store_work;
};

// Forgets the automatic-answer claims; the capture start calls it for every new capture.
inline void reset_auto_answer_claims(AppState& state) {
  state.auto_answer_claim.with([](AutoAnswerClaims& claims) { claims.reset(); });
}

}  // namespace dravik
