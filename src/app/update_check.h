#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/links.h"

namespace dravik {

class HttpClient;

inline constexpr std::string_view kVersionUrl = "https://dravik.app/version.json";

// A newer published version and where to get it, both exactly as the document wrote them.
struct UpdateInfo {
  std::string version;
  std::string url;
};

// {"version":…,"url":…}.
std::string update_info_to_json(const UpdateInfo& info);

// Fetches the version document (the whole request bounded by `time_out`, the body by 1 MiB) and
// offers it when its version is newer than `own_version` and its url lies under the site.
// Every failure gives none, silently. Blocks the calling thread.
std::optional<UpdateInfo> check_for_update(
    HttpClient& client, std::string_view own_version,
    const std::string& version_url = std::string(kVersionUrl),
    std::chrono::milliseconds time_out = std::chrono::seconds(10));

// True when version a is strictly newer than b, comparing dot-separated numbers.
bool version_newer(std::string_view a, std::string_view b);
std::vector<std::uint64_t> version_parts(std::string_view version);

}  // namespace dravik
