#include "system/call_apps.h"

namespace dravik {
namespace {

// The Linux process names sit beside the names of the same programs elsewhere: Debian's
// browsers run as "chromium" and "firefox-esr", the community Teams client as
// "teams-for-linux". Names compare without case, so "zoom", "slack" and "discord" already match.
const std::vector<CallApp> kCallApps = {
    {{"CptHost"}, "Zoom"},
    {{"MSTeams", "ms-teams", "Teams", "Microsoft Teams", "Microsoft Teams (work or school)", "teams-for-linux"},
     "Microsoft Teams"},
    {{"Webex", "CiscoCollabHost", "atmgr", "Cisco Webex Meetings"}, "Webex"},
    {{"zoom.us", "Zoom"}, "Zoom"},
    {{"Slack"}, "Slack"},
    {{"Discord"}, "Discord"},
    {{"Google Chrome", "chrome", "Safari", "Arc", "Brave Browser", "brave", "Microsoft Edge", "msedge", "firefox",
      "chromium", "firefox-esr"},
     "a browser call"},
};

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view without_exe(std::string_view name) {
  if (name.size() >= 4 && (name.ends_with(".exe") || name.ends_with(".EXE"))) name.remove_suffix(4);
  return name;
}

}  // namespace

std::span<const CallApp> call_apps() { return kCallApps; }

std::optional<std::string> match_call_app(const std::vector<std::string>& process_names) {
  for (const CallApp& row : kCallApps) {
    for (std::string_view wanted : row.process_names) {
      for (const std::string& running : process_names) {
        if (same_name(without_exe(running), wanted)) return std::string(row.display_name);
      }
    }
  }
  return std::nullopt;
}

}  // namespace dravik
