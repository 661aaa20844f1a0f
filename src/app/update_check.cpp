#include "app/update_check.h"

#include <algorithm>

#include "app/app_identity.h"
#include "app/app_state.h"
#include "app/command_groups.h"
#include "app/command_table.h"
#include "app/invoke.h"
#include "core/json.h"
#include "core/runtime.h"
#include "core/text.h"
#include "net/http_client.h"

namespace dravik {
namespace {

constexpr std::size_t kDocumentCap = 1u << 20;

// "+"? digits, within 64 bits; anything else counts as 0.
std::uint64_t version_number(std::string_view piece) {
  if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string update_info_to_json(const UpdateInfo& info) {
  std::string out = "{\"version\":";
  append_json_string(out, info.version);
  out += ",\"url\":";
  append_json_string(out, info.url);
  out += '}';
  return out;
}

std::vector<std::uint64_t> version_parts(std::string_view version) {
  version = trim_unicode(version);
  std::vector<std::uint64_t> parts;
  for (;;) {
    auto dot = version.find('.');
    parts.push_back(version_number(version.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return parts;
}

bool version_newer(std::string_view a, std::string_view b) {
  auto pa = version_parts(a), pb = version_parts(b);
  return std::lexicographical_compare(pb.begin(), pb.end(), pa.begin(), pa.end());
}

std::optional<UpdateInfo> check_for_update(HttpClient& client, std::string_view own_version,
                                           const std::string& version_url,
                                           std::chrono::milliseconds time_out) {
  Deadline deadline = std::chrono::steady_clock::now() + time_out;
  HttpTransfer transfer = client.start({"GET", version_url, {}, "", Redirects::Follow});
  // The status is not examined: any response whose body is the document counts.
  if (transfer.wait_head(deadline).outcome != WaitOutcome::Ready) return std::nullopt;
  BodyRead body = transfer.read_body(kDocumentCap, deadline);
  if (body.outcome != WaitOutcome::Ready) return std::nullopt;
  JsonReadOptions options;
  options.allow_duplicate = [](std::size_t, std::string_view) { return true; };
  auto document = read_json(body.data, options);
  if (!document.ok() || !document.value().is_object()) return std::nullopt;
  const Json& object = document.value();
  auto version = object.find("version");
  auto url = object.find("url");
  if (version == object.end() || !version->is_string() || url == object.end() || !url->is_string())
    return std::nullopt;
  UpdateInfo info{version->get<std::string>(), url->get<std::string>()};
  if (info.url.compare(0, kSitePrefix.size(), kSitePrefix) != 0 ||
      info.url.size() < kSitePrefix.size())
    return std::nullopt;
  if (!version_newer(info.version, own_version)) return std::nullopt;
  return info;
}

namespace {

// Never an error: every failure answers null.
Task update_check_command(Shell&, AppState& state, InvokeMessage message) {
  std::shared_ptr<HttpClient> client = state.web_client;
  if (!client) co_return reply_value(message, "null");
  auto work = [client] { return check_for_update(*client, kAppVersion); };
  auto offer = co_await blocking(work);
  if (!offer.ok() || !offer.value()) co_return reply_value(message, "null");
  reply_value(message, update_info_to_json(*offer.value()));
}

}  // namespace

void register_update_commands(CommandTable& table) {
  table.add_async("update_check", update_check_command);
}

}  // namespace dravik
