#include "net/http_values.h"

#include "net/curl_handles.h"

namespace dravik {
namespace {

bool is_plain_number(std::string_view text) {
  for (char c : text)
    if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+') return false;
  return true;
}

}  // namespace

std::optional<std::int64_t> http_date_epoch_seconds(std::string_view text) {
  // libcurl's reader also takes bare numbers as dates; a number of seconds is not one.
  if (text.empty() || is_plain_number(text)) return std::nullopt;
  std::string copy(text);
  time_t seconds = curl_getdate(copy.c_str(), nullptr);
  if (seconds == -1) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

std::optional<std::string> resolve_reference(std::string_view base, std::string_view reference) {
  CurlUrl url(curl_url());
  if (!url) return std::nullopt;
  std::string base_text(base), reference_text(reference);
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, reference_text.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  CurlString out = url_part(url.get(), CURLUPART_URL);
  if (!out) return std::nullopt;
  return std::string(out.get());
}

std::string address_origin(std::string_view url) {
  CurlUrl parsed(curl_url());
  std::string text(url);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return text;
  auto part = [&](CURLUPart which) {
    CurlString out = url_part(parsed.get(), which);
    return out ? std::string(out.get()) : std::string();
  };
  std::string origin = part(CURLUPART_SCHEME) + "://" + part(CURLUPART_HOST);
  if (std::string port = part(CURLUPART_PORT); !port.empty()) origin += ":" + port;
  return origin;
}

}  // namespace dravik
