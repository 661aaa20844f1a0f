/*
 * Reports on sharing and resource use, speaks text aloud and watches for meetings. Commands that
 * wait are coroutines which hand the slow part to blocking; the others reply before they return.
 * The speech process sits in AppState, where tts_speak, tts_stop and the exit path all reach it.
 * The meeting detector runs on its own detached thread and sees the program only through hooks.
 */
#include "app/system_commands.h"

#include <unistd.h>

#include <thread>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "core/diag_log.h"
#include "core/json.h"
#include "core/runtime.h"
#include "desktop/window_control.h"
#include "shell/shell.h"
#include "system/meeting_detector.h"
#include "system/microphone_probe.h"
#include "system/process_list.h"
#include "system/resource_monitor.h"
#include "system/sharing_status.h"
#include "system/speech.h"

namespace dravik {
namespace {

// A capture is running exactly when AppState holds a session; the pointer is tested inside the
// accessor and not handed out.
bool is_capturing(AppState& state) {
  return state.capture.with([](std::shared_ptr<CaptureSession>& session) { return session != nullptr; });
}

// Both flags are copied before the wait, so the blocking work needs nothing from AppState and
// reports the values as they were when the command began.
Task sharing_status(Shell&, AppState& state, InvokeMessage message) {
  bool capturing = is_capturing(state);
  bool hidden = state.settings.with([](Settings& settings) { return settings.hide_from_capture; });
  auto work = [capturing, hidden] {
    return probe_sharing_status(capturing, hidden,
                                {[] { return microphone_in_use(); }, [] { return list_process_names(); }});
  };
  auto status = co_await blocking(work);
  if (!status.ok()) co_return reply_error(message, status.error().message());
  reply_value(message, sharing_status_json(status.value()));
}

// The inputs are read one after another through separate accessors, so a snapshot can mix values
// from slightly different moments.
void resource_snapshot(Shell&, AppState& state, InvokeMessage& message) {
  auto figures = state.monitor.with([](std::shared_ptr<ResourceMonitor>& monitor) {
    // Without a monitor the figures are empty, and the snapshot is built from the remaining
    // inputs.
    return monitor ? monitor->sample() : std::nullopt;
  });
  // The clone lets the fields be read after the accessor has returned.
  Settings settings = state.settings.with([](Settings& current) { return clone_settings(current); });
  TaskInputs inputs;
  inputs.detect_meetings = settings.detect_meetings;
  inputs.detect_interval_secs = settings.detect_interval_secs;
  inputs.whisper_model = settings.whisper_model;
  inputs.capturing = is_capturing(state);
  inputs.ai_requests = state.ai_requests.with([](auto& requests) { return requests.size(); });
  inputs.speaking = state.speech.with([](std::optional<ChildProcess>& speech) { return speech.has_value(); });
  auto pid = static_cast<std::uint32_t>(::getpid());
  reply_value(message, resource_snapshot_json(build_resource_snapshot(figures, pid, inputs)));
}

// The text is read before the old speech is stopped, so a bad argument does not cut off what is
// being said. The old process is then stopped before the new one starts, so that the two do not
// talk over each other. The reply comes after the watch returns, not when speech begins.
Task tts_speak(Shell&, AppState& state, InvokeMessage message) {
  auto text = read_text_arg(message, "text");
  if (!text.ok()) co_return reply_error(message, text.error().message());
  stop_speaking(state.speech);
  auto child = spawn_speech(text.value());
  if (!child.ok()) co_return reply_error(message, "Could not start speech: " + child.error().message());
  // Taken now because release_value gives the child away on the next line.
  std::uint32_t pid = child.value().id();
  store_speech(state.speech, child.release_value());
  // The pid names the process this call started; by the time the watch runs, a newer call may have
  // put another one in state.speech.
  auto watched = co_await blocking([&state, pid] { watch_speech_process(state.speech, pid); });
  if (!watched.ok()) co_return reply_error(message, watched.error().message());
  reply_value(message, "null");
}

void tts_stop(Shell&, AppState& state, InvokeMessage& message) {
  stop_speaking(state.speech);
  reply_value(message, "null");
}

}  // namespace

void register_system_commands(CommandTable& table) {
  table.add_async("sharing_status", sharing_status);
  table.add_immediate("resource_snapshot", resource_snapshot);
  table.add_async("tts_speak", tts_speak);
  table.add_immediate("tts_stop", tts_stop);
}

// The function try block turns the exception std::thread throws when no thread can be created into
// an Error. Success means only that the thread was started, as it is detached and reports nothing
// back.
Result<void> start_meeting_detector(Shell& shell, AppState& state) try {
  std::thread([&shell, &state] {
    DetectorHooks hooks;
    // The settings are read each time the detector calls this hook, so a changed switch or
    // interval can take effect without a restart.
    hooks.read_settings = [&state] {
      return state.settings.with([](Settings& settings) {
        return std::pair<bool, std::uint64_t>{settings.detect_meetings, settings.detect_interval_secs};
      });
    };
    hooks.capturing = [&state] { return is_capturing(state); };
    hooks.microphone_in_use = [] { return microphone_in_use(); };
    hooks.process_names = [] { return list_process_names(); };
    hooks.sleep = [](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); };
    hooks.on_meeting = [&shell, &state](const std::string& app) {
      // For an app named call the payload is {"app":"call"}; the quotes round the name come from
      // append_json_string, since the pieces here hold none.
      std::string payload = "{\"app\":";
      append_json_string(payload, app);
      payload += "}";
      (void)shell.emit("meeting:detected", payload);
      open_window(shell, state, "assistant");
    };
    // An exception that left the thread would terminate the whole program. Caught here, it ends
    // only the detection, which is not started again in this process.
    try {
      run_meeting_detector(hooks);
    } catch (const std::exception& error) {
      diag_log(std::string("meeting detection stopped: ") + error.what());
    } catch (...) {
      diag_log("meeting detection stopped");
    }
  }).detach();
  return {};
} catch (const std::exception& error) {
  return Error(std::string("Could not start meeting detection: ") + error.what());
}

// Null is a valid outcome that setup_app stores as it is, so a failed monitor does not stop the
// start.
std::shared_ptr<ResourceMonitor> start_resource_monitor() {
  auto monitor = ResourceMonitor::create();
  if (!monitor.ok()) {
    diag_log("resource monitor unavailable: " + monitor.error().message());
    return nullptr;
  }
  return monitor.release_value();
}

void stop_speech_at_exit(AppState& state) { stop_speaking(state.speech); }

}  // namespace dravik
