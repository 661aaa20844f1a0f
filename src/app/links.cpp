/*
 * Opens web addresses, the support mail link, the log folder and the desktop's sound settings by
 * starting other programs. open_link() is the narrow entry for pages, taking one exact mail link
 * or addresses under the site prefix, while open_in_browser() accepts any https or loopback
 * address. All of them start their program through launch(), which searches PATH first. The
 * commands are registered as stateless, so they work before AppState exists and answer before the
 * dispatcher returns.
 */
#include "app/links.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/command_args.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "app/invoke.h"
#include "core/child_process.h"
#include "core/diag_log.h"
#include "core/os_error.h"

namespace dravik {
namespace {

constexpr std::string_view kRefused = "Refusing to open an unexpected address.";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The loopback prefix must end the host: "http://127.0.0.1.evil.example" is someone else.
bool is_browser_address(std::string_view address) {
  if (starts_with(address, "https://")) return true;
  constexpr std::string_view loopback = "http://127.0.0.1";
  if (!starts_with(address, loopback)) return false;
  return address.size() == loopback.size() || address[loopback.size()] == ':' ||
         address[loopback.size()] == '/';
}

// An executable of that name on PATH.
bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // Empty PATH entries are skipped, so the current directory is not searched for them:
    // "/usr/bin::/bin" tries just the two named folders.
    if (!dir.empty()) {
      std::string candidate = std::string(dir) + "/" + std::string(program);
      if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    // Must leave the loop before the next line: npos + 1 wraps to 0, which would remove nothing
    // and repeat the last folder forever.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// A program the search cannot find says so, rather than the system's "No such file or directory".
Result<void> launch(const std::string& program, const std::vector<std::string>& args) {
  if (!on_path(program)) return Error("program not found");
  return start_detached(program, args);
}

struct SoundSettings {
  const char* program;
  std::vector<std::string> args;
};

}  // namespace

Result<void> open_link(std::string_view url) {
  // The mail link is compared whole and goes straight to launch(), because the address check in
  // open_in_browser() admits only https and loopback http.
  if (url == kSupportMailto) return launch("xdg-open", {std::string(url)});
  if (starts_with(url, kSitePrefix)) return open_in_browser(url);
  return Error(std::string(kRefused));
}

Result<void> open_in_browser(std::string_view address) {
  if (!is_browser_address(address)) return Error(std::string(kRefused));
  auto started = launch("xdg-open", {std::string(address)});
  if (!started.ok()) return Error("Could not open the browser: " + started.error().message());
  return {};
}

Result<void> open_logs_folder() {
  std::optional<std::filesystem::path> dir = log_dir();
  if (!dir) return Error("Log folder not set up");
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  // The error code decides, not the return value, since create_directories() also returns false
  // when the folder already exists.
  if (error) return Error(os_error_text(error.value()));
  return launch("xdg-open", {dir->string()});
}

Result<void> open_privacy_settings(std::string_view pane) {
  // The pane is only validated; both names lead to the same list of sound programs.
  if (pane != "microphone" && pane != "screen") return Error("Unknown settings pane");
  // The desktops' own sound panels first, then the PulseAudio mixer on its input tab.
  static const SoundSettings candidates[] = {
      {"gnome-control-center", {"sound"}},
      {"cinnamon-settings", {"sound"}},
      {"mate-volume-control", {"--page=input"}},
      {"pavucontrol", {"--tab=4"}},
  };
  for (const auto& candidate : candidates) {
    // The first program found is final: if it fails to start, its error is returned and the later
    // candidates are not tried.
    if (on_path(candidate.program)) return launch(candidate.program, candidate.args);
  }
  return Error(
      "No sound settings program was found. Choose the microphone in your desktop's sound settings "
      "(for example, install pavucontrol).");
}

namespace {

// Turns a result without a value into a reply: null on success, the error sentence otherwise.
void reply_done(InvokeMessage& message, const Result<void>& done) {
  if (!done.ok()) return reply_error(message, done.error().message());
  reply_value(message, "null");
}

void open_link_command(Shell&, InvokeMessage& message) {
  auto url = read_text_arg(message, "url");
  if (!url.ok()) return reply_error(message, url.error().message());
  reply_done(message, open_link(url.value()));
}

void open_privacy_settings_command(Shell&, InvokeMessage& message) {
  auto pane = read_text_arg(message, "pane");
  if (!pane.ok()) return reply_error(message, pane.error().message());
  reply_done(message, open_privacy_settings(pane.value()));
}

void open_logs_folder_command(Shell&, InvokeMessage& message) {
  reply_done(message, open_logs_folder());
}

}  // namespace

void register_link_commands(CommandTable& table) {
  table.add_stateless("open_link", open_link_command);
  table.add_stateless("open_privacy_settings", open_privacy_settings_command);
  table.add_stateless("open_logs_folder", open_logs_folder_command);
}

}  // namespace dravik
