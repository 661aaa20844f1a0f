#include "app/setup.h"

#include <unistd.h>

#include <system_error>

#include "app/app_identity.h"
#include "app/app_state.h"
#include "app/tray_menu.h"
#include "core/diag_log.h"
#include "core/file_io.h"
#include "core/os_error.h"
#include "core/settings.h"
#include "core/text.h"
#include "desktop/menu_handler.h"
#include "desktop/window_control.h"
#include "desktop/window_positions.h"
#include "net/http_client.h"
#include "shell/app_paths.h"
#include "shell/shell.h"
#include "storage/store.h"

namespace dravik {
namespace {

// A folder the store opened in may still refuse every write (a full disk, a read-only file
// system): then nothing typed would be kept, which the user is told at once.
Result<void> check_writable(const std::filesystem::path& data_dir) {
  return check_folder_writable(data_dir, [&](int error_number) {
    return "Nothing will be saved: the data folder " + data_dir.string() + " cannot be written (" +
           os_error_reason(error_number) + ").";
  });
}

// A text that may not be a global shortcut (one stored before that was checked) is not grabbed;
// Settings shows why, as for one another program holds.
void register_startup_shortcut(Shell& shell, DesktopState& state, const std::string& setting,
                               const std::string& accelerator) {
  if (trim_unicode(accelerator).empty()) return;
  std::string problem = shortcut_refusal(accelerator);
  if (problem.empty()) {
    if (auto registered = shell.register_shortcut(accelerator); !registered)
      problem = registered.error().message();
  }
  if (problem.empty()) return;
  diag_log("could not register shortcut " + accelerator + ": " + problem);
  state.shortcut_problems.with(
      [&](std::map<std::string, std::string>& problems) { problems[setting] = problem; });
}

}  // namespace

Result<void> setup_app(Shell& shell, const SetupServices& services) {
  const std::filesystem::path data_dir = TRY(app_data_dir(kAppIdentifier));
  std::error_code created;
  std::filesystem::create_directories(data_dir, created);
  if (created) return make_error("Could not create the data folder " + data_dir.string() + ": " + created.message());

  StartSettings loaded_settings =
      load_settings_at_start(data_dir / kSettingsFileName, unix_time_ms());
  Settings settings = std::move(loaded_settings.settings);
  normalize_settings(settings);

  set_log_dir(data_dir / "logs");
  set_log_enabled(settings.diagnostic_logging);
  diag_log("Dravik 1.0.3 started, pid " + std::to_string(getpid()));
  if (!loaded_settings.note.empty()) diag_log(loaded_settings.note);

  const std::filesystem::path db_path = data_dir / "dravik.db";
  auto opened = open_store(db_path);
  if (!opened)
    return make_error("Could not open the database " + db_path.string() + ": " +
                      opened.error().message());
  std::shared_ptr<Store> store = opened.release_value();
  HttpClientOptions client_options;
  client_options.connect_timeout = std::chrono::seconds(15);
  client_options.user_agent = "dravik/1.0.3";
  std::shared_ptr<HttpClient> client = TRY(HttpClient::create(client_options));

  const std::string shortcut = settings.shortcut;
  const std::string click_through_shortcut = settings.click_through_shortcut;
  const bool hide_from_capture = settings.hide_from_capture;
  const Settings loaded = clone_settings(settings);

  std::shared_ptr<ResourceMonitor> monitor =
      services.start_resource_monitor ? services.start_resource_monitor() : nullptr;

  auto state = std::make_shared<AppState>(data_dir, client, store, std::move(settings), monitor);
  shell.manage<AppState>(state);
  AppState& app = *state;

  MenuServices menu;
  if (services.stop_capture) menu.stop_capture = [&shell, &app, stop = services.stop_capture] { stop(shell, app); };
  menu.open_in_browser = services.open_in_browser;
  TRY(build_tray(shell, [&shell, &app, menu](const std::string& id) { on_menu_event(shell, app, menu, id); }));

  apply_tray_icon_visibility(shell, app, loaded.show_menu_bar_icon);
  apply_always_on_top(shell, loaded);

  TRY(start_window_state_saver(shell, app));
  if (services.start_meeting_detector) TRY(services.start_meeting_detector(shell, app));

  apply_capture_privacy(shell, hide_from_capture);

  register_startup_shortcut(shell, app, "shortcut", shortcut);
  register_startup_shortcut(shell, app, "click_through_shortcut", click_through_shortcut);
  if (auto writable = check_writable(data_dir); !writable) {
    diag_log(writable.error().message());
    shell.tell("Dravik cannot save", writable.error().message());
  }
  return {};
}

}  // namespace dravik
