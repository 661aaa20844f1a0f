#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/app_config.h"
#include "app/app_identity.h"
#include "app/app_state.h"
#include "app/capture_commands.h"
#include "app/command_handler.h"
#include "app/dispatcher.h"
#include "app/links.h"
#include "app/setup.h"
#include "app/single_instance.h"
#include "app/system_commands.h"
#include "core/diag_log.h"
#include "desktop/desktop_status.h"
#include "desktop/menu_handler.h"
#include "desktop/window_control.h"
#include "desktop/window_positions.h"
#include "shell/app_paths.h"
#include "shell/embedded_assets.h"

namespace dravik {
namespace {

// 8,388,608 bytes; the failure message below spells the size out as 8MiB and has to change with
// it.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Lives on the stack of build_context_on_thread and is shared with the new thread without a lock:
// the caller writes automation before the start and reads context after the join.
struct ContextJob {
  Automation automation = Automation::off;
  std::optional<ShellContext> context;
};

// An exception leaving a thread's start function would terminate the process, so it is caught here
// and turned into an empty context, which the caller reports after the join.
void* context_thread_body(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_context(embedded_assets(), job->automation);
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

// The configuration is built on a thread with a large stack of its own, as on every platform
// this program ships for.
ShellContext build_context_on_thread(Automation automation) {
  ContextJob job;
  job.automation = automation;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  // pthread_create returns the error number and does not set errno, so the result itself goes to
  // strerror.
  const int started = pthread_create(&thread, &attributes, context_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(started));
    std::fflush(stderr);
    std::_Exit(101);
  }
  // Linux allows 15 characters for a thread name; this one has 13.
  pthread_setname_np(thread, "build-context");
  // The thread writes into the local job, so it must have ended before job is read or goes out of
  // scope.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the built-in configuration failed during its creation\n");
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

// Ties setup_app to the concrete subsystems. The result of stop_capture is dropped because the
// service's signature returns nothing.
SetupServices setup_services() {
  SetupServices services;
  services.open_in_browser = [](std::string_view url) { return open_in_browser(url); };
  services.start_resource_monitor = [] { return start_resource_monitor(); };
  services.start_meeting_detector = [](Shell& shell, AppState& state) {
    return start_meeting_detector(shell, state);
  };
  services.stop_capture = [](Shell& shell, AppState& state) { (void)stop_capture(shell, state); };
  return services;
}

}  // namespace

WindowEventResponse on_window_event(Shell& shell, std::string_view label, WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::moved:
    case WindowEventKind::resized:
      if (auto state = shell.state<AppState>()) {
        state->geometry_dirty.store(true);
        state->geometry_dirty.notify_one();  // wakes the window-position saver
      }
      return WindowEventResponse::proceed;
    case WindowEventKind::close_requested:
      // Without a tray host a hidden main window could not be brought back nor the program
      // ended, so closing it quits as the tray's Quit does.
      if (auto state = shell.state<AppState>();
          state && label == "main" && !state->tray_host.load()) {
        quit_program(shell, *state, "quit on closing the main window (no tray host)");
        return WindowEventResponse::refuse;
      }
      (void)shell.hide(label);
      return WindowEventResponse::refuse;
    default:
      return WindowEventResponse::proceed;
  }
}

// Any kind other than exit takes the ready path. Both paths allow for a missing state, in which
// case no frame is saved or restored.
void on_run_event(Shell& shell, RunEventKind kind) {
  auto state = shell.state<AppState>();
  if (kind == RunEventKind::exit) {
    if (state) {
      save_window_frames(shell, state->data_dir);
      stop_speech_at_exit(*state);
    }
    diag_log("exited");
    return;
  }
  if (state) {
    restore_window_frame(shell, state->data_dir, "main");
    restore_window_frame(shell, state->data_dir, "assistant");
  }
  if (shell.window_exists("assistant")) (void)shell.hide("assistant");
}

void run(int argc, char** argv) {
  Automation automation = Automation::off;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) automation = Automation::on;

  // A later launch on the same data folder hands over to the folder's program, or waits for it
  // to end if it is quitting; one that gets no answer leaves the folder alone.
  if (auto data_dir = app_data_dir(kAppIdentifier)) {
    const Result<InstanceRole> role = claim_data_folder(data_dir.value());
    if (!role) {
      std::fprintf(stderr, "%s\n", role.error().message().c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
    if (role.value() == InstanceRole::handed_over) std::_Exit(0);
  }

  ShellContext context = build_context_on_thread(automation);

  // The dispatcher needs the shell, and the shell's hooks need the dispatcher.
  auto command_handler = std::make_shared<CommandHandler>();
  const SetupServices services = setup_services();
  ShellHooks hooks;
  hooks.setup = [services](Shell& shell) { return setup_app(shell, services); };
  hooks.on_window_event = on_window_event;
  hooks.on_run_event = on_run_event;
  hooks.on_tray_host = [](Shell& shell, bool present) {
    if (auto state = shell.state<AppState>()) note_tray_host(shell, *state, present);
  };
  hooks.on_command = [command_handler](Shell& shell, Invocation call) { (*command_handler)(shell, std::move(call)); };
  // Every quit, the tray's or a signal's, stops a running capture first: its queued speech is
  // transcribed and stored.
  hooks.before_exit = {[](Shell& shell) {
                         if (auto state = shell.state<AppState>()) (void)stop_capture(shell, *state);
                       },
                       "the audio capture's stop", std::chrono::seconds(10)};

  auto built = GtkShell::create(std::move(context), std::move(hooks));
  if (!built) {
    std::fprintf(stderr, "error while building Dravik: %s\n", built.error().message().c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  GtkShell& shell = *built.value();
  shell.set_shortcut_handler([&shell](const Accelerator& shortcut, ShortcutState pressed) {
    if (auto state = shell.state<AppState>()) on_global_shortcut(shell, *state, shortcut, pressed);
  });
  on_later_launch([&shell] {
    if (shell.quitting()) return false;
    if (auto state = shell.state<AppState>()) open_window(shell, *state, "main");
    return true;
  });
  auto dispatcher = std::make_shared<Dispatcher>(shell, build_command_table(),
                                                 [&shell] { return shell.state<AppState>(); });
  *command_handler = make_command_handler(dispatcher);

  const int status = shell.run();
  // Background threads run for the life of the process; end it without unwinding under them.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace dravik
