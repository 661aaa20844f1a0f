/*
 * Starts, stops and reports audio capture. The start and stop commands run on the blocking pool
 * and go through one CaptureController, which capture_controller makes on first use and keeps in
 * the shell's registry; the status command reads the session in state.capture directly. The
 * controller reaches the rest of the program through a CaptureEnvironment, a set of callbacks for
 * events, settings, segment rows, the tray and the start of a capture.
 */
#include "app/capture_commands.h"

#include <memory>
#include <mutex>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "desktop/window_control.h"
#include "shell/shell.h"
#include "storage/segment_store.h"

namespace dravik {

namespace {

// The callbacks hold references to the shell and the state, while data_dir is copied, so the
// environment must not outlive either object.
CaptureEnvironment capture_environment(Shell& shell, AppState& state) {
  CaptureEnvironment env;
  env.data_dir = state.data_dir;
  env.emit = [&shell](std::string_view name, const std::string& payload) {
    (void)shell.emit(name, payload);
  };
  // Both strings are copied out under the settings lock, the model first and the language second;
  // the pair has no names to tell them apart.
  env.model_settings = [&state] {
    return state.settings.with([](Settings& settings) {
      return std::pair<std::string, std::string>{settings.whisper_model, settings.language};
    });
  };
  // Without a store the insert returns an error instead of dereferencing null. The times are
  // unsigned here and cast to the signed type passed to the store.
  env.insert = [&state](const std::string& session_id, const std::string& speaker,
                        const std::string& text, uint64_t start_ms,
                        uint64_t end_ms) -> Result<int64_t> {
    if (!state.db) return make_error("the store is not open");
    return insert_segment(*state.db, session_id, speaker, text, static_cast<int64_t>(start_ms),
                          static_cast<int64_t>(end_ms));
  };
  // The flag is copied out first, so the settings lock is not held during the shell calls.
  // Visibility is applied before the existence check, so the title and tooltip are set only if the
  // icon is present afterwards.
  env.apply_tray = [&shell, &state](const CaptureState& current) {
    const bool show =
        state.settings.with([](Settings& settings) { return settings.show_menu_bar_icon; });
    apply_tray_icon_visibility(shell, state, show);
    if (!shell.tray_exists("main")) return;
    // Failures here only cost the indicator text.
    (void)shell.set_tray_title("main", current.active ? "\u25CF REC" : "");
    (void)shell.set_tray_tooltip("main", current.active ? "Dravik: capturing audio" : "Dravik");
  };
  // Claims are forgotten through this callback, so segment ids granted during an earlier capture
  // can be granted again.
  env.on_started = [&state] { reset_auto_answer_claims(state); };
  return env;
}

void capture_status(Shell&, AppState& state, InvokeMessage& message) {
  // With no session, the answer is a default CaptureState. The state is copied out, so the JSON is
  // built after the capture lock is released.
  const CaptureState current = state.capture.with([](std::shared_ptr<CaptureSession>& session) {
    return session ? session->state() : CaptureState{};
  });
  reply_value(message, capture_state_json(current));
}

Task capture_start(Shell& shell, AppState& state, InvokeMessage message) {
  auto options = read_record_arg(message, "options", capture_options_from_value);
  if (!options.ok()) {
    reply_error(message, options.error().message());
    co_return;
  }
  // The options move into the job, which therefore does not depend on the task's own parsed
  // result.
  auto work = [&shell, &state, wanted = options.release_value()] {
    return capture_controller(shell, state).start(wanted);
  };
  auto started = co_await blocking(work);
  if (!started.ok()) {
    reply_error(message, started.error().message());
    co_return;
  }
  reply_value(message, capture_state_json(started.value()));
}

Task capture_stop(Shell& shell, AppState& state, InvokeMessage message) {
  auto work = [&shell, &state] { return stop_capture(shell, state); };
  auto stopped = co_await blocking(work);
  if (!stopped.ok()) {
    reply_error(message, stopped.error().message());
    co_return;
  }
  reply_value(message, capture_state_json(stopped.value()));
}

}  // namespace

// Kept in the shell's state registry, which lives exactly as long as the shell and the state.
struct CaptureControllerHolder {
  // Used only to compare addresses, to tell whether the stored controller belongs to the state
  // passed in.
  const AppState* state;
  std::unique_ptr<CaptureController> controller;
};

// The lock covers both lookup and creation, so two first calls at once, such as a start and a tray
// stop, get the same controller instead of one each. It is released on return and does not
// serialise what callers do with the controller.
CaptureController& capture_controller(Shell& shell, AppState& state) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto holder = shell.state<CaptureControllerHolder>();
  if (!holder || holder->state != &state) {
    holder = std::make_shared<CaptureControllerHolder>(CaptureControllerHolder{
        &state,
        std::make_unique<CaptureController>(state.capture, capture_environment(shell, state))});
    shell.manage(holder);
  }
  // The reference stays valid after the local pointer goes, because the registry keeps the holder.
  return *holder->controller;
}

CaptureState stop_capture(Shell& shell, AppState& state) {
  return capture_controller(shell, state).stop();
}

void register_capture_commands(CommandTable& table) {
  table.add_async("capture_start", capture_start);
  table.add_async("capture_stop", capture_stop);
  table.add_immediate("capture_status", capture_status);
}

}  // namespace dravik
